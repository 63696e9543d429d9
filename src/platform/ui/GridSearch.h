#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "util/platform_export.h"

class QLabel;
class QModelIndex;

namespace kv {

class DBGrid;
class GridFindDialog;

// The search features of a grid. In a read-only grid (one that allows no in-grid editing),
// typing searches incrementally: the grid moves to the first row whose cell in the focused
// column starts with the typed text, ignoring case; a key that would make the text match no row
// is refused and the text stays. Backspace takes the last character back, Escape or moving to
// another cell ends the search, Ctrl+Enter goes on to the next matching row (Ctrl+Shift+Enter to
// the previous one). Chinese text typed through an input method counts like keys. In every grid,
// Ctrl+F opens the find dialog and F3 finds the next cell again.
class KV_PLATFORM_EXPORT GridSearch : public QObject {
    Q_OBJECT
public:
    // The search of a grid, made on first use; every DBGrid has one from its construction.
    static GridSearch *install(DBGrid *grid);
    static GridSearch *of(const DBGrid *grid);

    // Whether typing searches: the grid allows no insert, update or append.
    bool incrementalActive() const;
    const QString &searchText() const { return m_text; }
    // Adds the text to the search and moves to the first matching row; false (and the text as
    // before) when no row would match.
    bool type(const QString &text);
    bool backspace();
    void clear();
    // The next (or previous) row after the current one that matches the search text.
    bool findNextMatch(bool backwards = false);

    GridFindDialog *findDialog();
    void showFindDialog();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit GridSearch(DBGrid *grid);
    bool searchFrom(int firstRow, int step, const QString &text);
    bool rowMatches(int row, int column, const QString &text) const;
    void moveTo(const QModelIndex &index);
    void currentMoved();
    void showText();

    QPointer<DBGrid> m_grid;
    QString m_text;
    bool m_moving = false;
    QLabel *m_label = nullptr;
    GridFindDialog *m_dialog = nullptr;
};

} // namespace kv
