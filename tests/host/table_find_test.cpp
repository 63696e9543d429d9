#include <gtest/gtest.h>

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include "TableFind.h"

using namespace kv;

namespace {

// A 3x3 table: row r, column c holds "r<r>c<c>"; "hit" in a few chosen cells.
struct FindCase {
    const char *name;
    int fromRow, fromCol;         // the current cell before the search (-1: none)
    int hiddenColumn, hiddenRow;  // -1: none
    int movedColumnToFront;       // -1: display order as the model's
    QVector<QPair<int, int>> hits;
    int wantRow, wantCol;         // -1: not found
};

} // namespace

TEST(TableFind, FindsTheNextCellInDisplayOrderWrappingAndSkippingHiddenCells)
{
    const FindCase cases[] = {
        {"from no current cell, the first hit", -1, -1, -1, -1, -1, {{1, 2}, {2, 0}}, 1, 2},
        {"after the current cell, not the current one", 1, 2, -1, -1, -1, {{1, 2}, {2, 0}}, 2, 0},
        {"wraps at the end", 2, 0, -1, -1, -1, {{1, 2}, {2, 0}}, 1, 2},
        {"the only hit, found again from itself", 1, 1, -1, -1, -1, {{1, 1}}, 1, 1},
        {"a hidden column is skipped", -1, -1, 2, -1, -1, {{1, 2}, {2, 0}}, 2, 0},
        {"a hidden row is skipped", -1, -1, -1, 1, -1, {{1, 2}, {2, 0}}, 2, 0},
        {"display order, not model order", 0, 1, -1, -1, 2, {{0, 2}, {1, 2}}, 1, 2},
        {"nothing holds it", -1, -1, -1, -1, -1, {}, -1, -1},
    };
    for (const FindCase &c : cases) {
        SCOPED_TRACE(c.name);
        QStandardItemModel model(3, 3);
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                model.setItem(r, col, new QStandardItem(QStringLiteral("r%1c%2").arg(r).arg(col)));
        for (const auto &h : c.hits)
            model.item(h.first, h.second)->setText(QStringLiteral("a HIT here"));
        QTableView view;
        view.setModel(&model);
        if (c.hiddenColumn >= 0)
            view.setColumnHidden(c.hiddenColumn, true);
        if (c.hiddenRow >= 0)
            view.setRowHidden(c.hiddenRow, true);
        if (c.movedColumnToFront >= 0)
            view.horizontalHeader()->moveSection(c.movedColumnToFront, 0);
        if (c.fromRow >= 0)
            view.setCurrentIndex(model.index(c.fromRow, c.fromCol));
        const QModelIndex found = findNextCell(view, QStringLiteral("hit"));
        if (c.wantRow < 0) {
            EXPECT_FALSE(found.isValid());
        } else {
            ASSERT_TRUE(found.isValid());
            EXPECT_EQ(found.row(), c.wantRow);
            EXPECT_EQ(found.column(), c.wantCol);
        }
    }
    QStandardItemModel empty(0, 2);
    QTableView view;
    view.setModel(&empty);
    EXPECT_FALSE(findNextCell(view, QStringLiteral("x")).isValid());
}
