/*
 * Paints the footer rows below the grid. It fills the grid's footer colour, draws a line between
 * rows, and draws each column's footer texts from DBGrid::footerText in the cells that
 * DBGrid::footerCellRect places. All state is read from the grid on every paint; the bar keeps
 * none of its own.
 */
#pragma once

// The footer rows under the grid, drawn under each column's title. Internal to the grid: only DBGrid.cpp includes it.

#include <QPainter>
#include <QWidget>

#include "ui/DBGrid.h"

namespace kv {

class GridFooterBar : public QWidget {
public:
    explicit GridFooterBar(DBGrid *grid) : QWidget(grid), m_grid(grid) { setAutoFillBackground(false); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_grid->m_footerColor);
        const int rows = m_grid->m_footerRows;
        if (rows <= 0)
            return;
        const int rowH = m_grid->defaultRowHeight();
        const QRect vg = m_grid->viewport()->geometry();
        // origin is the viewport's left edge in the bar's coordinates. The clip keeps text of
        // scrolled columns inside the viewport's width.
        const int origin = vg.left() - x();
        const QHeaderView *header = m_grid->horizontalHeader();
        const QColor lines = palette().color(QPalette::Mid);
        p.setPen(lines);
        for (int r = 1; r < rows; ++r)
            p.drawLine(0, r * rowH, width(), r * rowH);
        p.drawLine(0, 0, width(), 0);
        p.setClipRect(QRect(origin, 0, vg.width(), height()));
        for (int vis = 0; vis < header->count(); ++vis) {
            GridColumn *col = m_grid->columnAtLogical(header->logicalIndex(vis));
            const QRect cell = col ? m_grid->footerCellRect(col, 0) : QRect();
            // Columns wholly outside the shown horizontal span are skipped. The rectangle of
            // footer row 0 gives the column's horizontal place.
            if (cell.isEmpty() || cell.right() < origin || cell.left() > origin + vg.width())
                continue;
            p.setPen(lines);
            p.drawLine(cell.right(), 0, cell.right(), height());
            p.setPen(palette().color(QPalette::WindowText));
            // A column with fewer footers than the bar has rows leaves its lower rows empty.
            for (int r = 0; r < rows && r < col->footerCount(); ++r) {
                const QString text = m_grid->footerText(col, r);
                if (text.isEmpty())
                    continue;
                const QRect box = m_grid->footerCellRect(col, r).adjusted(2, 1, -3, 0);
                // Only the footer's horizontal alignment is used. The text is always centred
                // vertically and elided at the right to fit the box.
                const Qt::Alignment a = (col->footers()[r].alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
                p.drawText(box, int(a), p.fontMetrics().elidedText(text, Qt::ElideRight, box.width()));
            }
        }
    }

private:
    DBGrid *m_grid;
};

} // namespace kv
