#pragma once

#include <QColor>
#include <QString>
#include <QVariant>
#include <QVector>
#include <Qt>
#include <optional>

#include "util/platform_export.h"

class QAbstractItemModel;
class QTableView;

namespace kv {

class DBGrid;

// What a cell holds, as an export writes it: text, a number, a date and time, or a check box
// (the posted flag, "1" or "0").
enum class CellKind { Text, Number, DateTime, Check };

// One column the user can see.
struct SnapshotColumn {
    int logical = -1;   // the model column
    QString title;      // the header's text as shown ("A|B" for a grouped title)
    QString fieldName;  // empty outside a data grid
    int width = 0;      // pixels, as the user left it
    CellKind kind = CellKind::Text;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// One footer cell: the text the grid shows under a column, and the number behind a sum or a
// record count.
struct SnapshotFooter {
    QString text;
    std::optional<double> number;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// A grid as the exports and the print read it: the columns the user can see in the order the
// user arranged them, with their titles and widths, the rows that are not hidden, and, for a
// data grid, the footers (sums and the record count over every record). Columns and footers are
// read when the snapshot is taken; cells are read from the view's model when asked, so a
// snapshot of 200,000 rows copies none of them. Take it, use it, drop it: the grid must not
// change meanwhile.
class KV_PLATFORM_EXPORT GridSnapshot {
public:
    explicit GridSnapshot(const QTableView &view);

    const QVector<SnapshotColumn> &columns() const { return m_columns; }
    int columnCount() const { return int(m_columns.size()); }
    int rowCount() const { return int(m_rows.size()); }

    // The cell as the grid shows it: dates and numbers in the workstation's forms, a check box
    // as "1" or "0".
    QString text(int row, int column) const;
    // The cell's value: qlonglong or double for numbers, QDateTime for dates, QString for texts
    // (the text of a check box); invalid for an empty cell.
    QVariant value(int row, int column) const;

    // Footer rows that show anything (the grid's empty footer rows are left out).
    int footerRowCount() const { return int(m_footers.size()); }
    const SnapshotFooter &footer(int footerRow, int column) const { return m_footers[footerRow][column]; }
    // The colour the grid fills its footers with, for prints and workbooks to match.
    QColor footerColor() const { return m_footerColor; }

    // A grouped title ("寄件|日期") as one line of words ("寄件 日期").
    static QString flatTitle(const QString &title);

private:
    void readFooters(const DBGrid &grid);

    const QAbstractItemModel *m_model = nullptr;
    const DBGrid *m_grid = nullptr;
    QVector<SnapshotColumn> m_columns;
    QVector<int> m_rows; // model rows
    QVector<QVector<SnapshotFooter>> m_footers;
    QColor m_footerColor;
};

} // namespace kv
