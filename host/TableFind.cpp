/*
 * Searches a table view for the next cell whose displayed text contains a string, ignoring case.
 * It walks the visible columns in display order row by row, starts just after the current cell,
 * wraps once around all cells and skips hidden rows.
 */
#include "TableFind.h"

#include <QHeaderView>
#include <QTableView>
#include <QVector>

namespace kv {

QModelIndex findNextCell(const QTableView &view, const QString &text)
{
    const QAbstractItemModel *model = view.model();
    if (!model || text.isEmpty())
        return {};
    const QHeaderView *header = view.horizontalHeader();
    QVector<int> columns;
    // Visual positions are walked so that moved columns are searched in the order shown; the list
    // holds logical indexes, which the model needs.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!view.isColumnHidden(logical))
            columns << logical;
    }
    const int rows = model->rowCount();
    if (columns.isEmpty() || rows == 0)
        return {};
    const int width = int(columns.size());
    const qint64 cells = qint64(rows) * width;
    qint64 start = 0;
    const QModelIndex current = view.currentIndex();
    if (current.isValid()) {
        const int col = int(columns.indexOf(current.column()));
        // A current cell in a hidden column gives col -1 and counts as the first visible position.
        // For example, with 3 visible columns and the current cell at row 2, position 1, start is
        // 2*3+1+1 = 8, which is row 2, position 2.
        start = qint64(current.row()) * width + qMax(col, 0) + 1;
    }
    for (qint64 step = 0; step < cells; ++step) {
        // The modulo wraps past the last cell to row 0, so each cell is tried at most once and the
        // current cell comes last.
        const qint64 cell = (start + step) % cells;
        const int row = int(cell / width);
        if (view.isRowHidden(row))
            continue;
        const QModelIndex index = model->index(row, columns.at(int(cell % width)));
        if (model->data(index, Qt::DisplayRole).toString().contains(text, Qt::CaseInsensitive))
            return index;
    }
    return {};
}

} // namespace kv
