/*
 * Lets the grid's owner colour single cells and draw over them. Each cell's style option takes the
 * background returned by the onGetCellParams hook. After the standard painting, the
 * onDrawColumnCell hook may draw on top. Both hooks get the grid column found from the model
 * column.
 */
#pragma once

// Cell drawing: the owner's background and after-drawing hooks. Internal to the grid: only DBGrid.cpp includes it.

#include <QPainter>
#include <QStyledItemDelegate>

#include "ui/DBGrid.h"

namespace kv {

class GridCellDelegate : public QStyledItemDelegate {
public:
    explicit GridCellDelegate(DBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (m_grid->onGetCellParams) {
            QColor background;
            // The colour starts out invalid, so a hook that leaves it alone keeps the style's own
            // background.
            m_grid->onGetCellParams(*m_grid, m_grid->columnAtLogical(index.column()), index.row(), background);
            if (background.isValid())
                option->backgroundBrush = background;
        }
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (m_grid->onDrawColumnCell) {
            // The painter state is saved and restored around the hook, so a pen, brush or clip it
            // sets cannot carry over into the next cell.
            painter->save();
            m_grid->onDrawColumnCell(*m_grid, painter, option.rect, m_grid->columnAtLogical(index.column()),
                                     index.row(), option.state);
            painter->restore();
        }
    }

private:
    DBGrid *m_grid;
};

} // namespace kv
