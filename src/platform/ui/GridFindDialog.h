#pragma once

#include <QDialog>
#include <QModelIndex>
#include <QPointer>

#include "util/platform_export.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace kv {

class DBGrid;

// What the find dialog of a grid looks for.
struct GridFindOptions {
    enum class Match { Anywhere, WholeCell, FromStart };
    enum class Direction { All, Down, Up };
    QString text;
    int logicalColumn = -1; // -1: every visible column
    bool matchCase = false;
    Match match = Match::Anywhere;
    Direction direction = Direction::All;
};

// The cell after `from` (before it when searching up) whose shown text fits the options, in the
// order the cells are shown: row by row, the visible columns left to right. "All" goes down and
// starts again at the top. An invalid index when no cell fits (or the text is empty).
KV_PLATFORM_EXPORT QModelIndex findInGrid(const DBGrid &grid, const GridFindOptions &options, const QModelIndex &from);

// The grid's find dialog (Ctrl+F in a grid): the text, where to look, how it must match, the
// direction and the case; "查找下一个" moves the grid to the next cell that fits.
class KV_PLATFORM_EXPORT GridFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit GridFindDialog(DBGrid *grid);

    QLineEdit *textEdit() const { return m_text; }
    QComboBox *columnBox() const { return m_column; }
    QComboBox *matchBox() const { return m_match; }
    QComboBox *directionBox() const { return m_direction; }
    QCheckBox *caseBox() const { return m_case; }
    QPushButton *findNextButton() const { return m_findNext; }

    // The options as the dialog's controls set them.
    GridFindOptions options() const;
    // Lists the grid's visible columns again and starts with the focused one's text selected.
    void prepare();
    // Moves the grid to the next cell that fits; tells the user when there is none.
    bool findNext();

private:
    QPointer<DBGrid> m_grid;
    QLineEdit *m_text;
    QComboBox *m_column;
    QComboBox *m_match;
    QComboBox *m_direction;
    QCheckBox *m_case;
    QPushButton *m_findNext;
};

} // namespace kv
