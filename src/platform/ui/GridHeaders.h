/*
 * Two header views paint the grid's edges from the grid's state. When multi-title mode is on, the
 * title header splits each title at '|' into levels. Each leading part becomes a band over the
 * visible neighbours that share those parts, and the last part becomes the column's own cell. That
 * cell shows a sort triangle, plus the column's place when several columns sort. The indicator
 * header marks the current row by the dataset's state.
 */
#pragma once

// The grid's title header (multi-row titles, sort markers with their places) and its row indicator. Internal to the grid: only DBGrid.cpp includes it.

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/DBGrid.h"

namespace kv {

class GridTitleHeader : public QHeaderView {
public:
    explicit GridTitleHeader(DBGrid *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid) {}

    // Set on every mouse press on the titles and never cleared, so a click handler can read the
    // modifiers held at that press.
    Qt::KeyboardModifiers lastModifiers = Qt::NoModifier;

    int levels() const
    {
        if (!m_grid->m_multiTitle)
            return 1;
        int n = 1;
        for (const auto &c : m_grid->m_columns)
            if (c->visible())
                n = std::max(n, int(c->title().count(QLatin1Char('|'))) + 1);
        return n;
    }

    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        const int line = fontMetrics().height() + 6;
        // Each extra level adds the font height plus 6. For example, a 14-pixel font with three
        // levels adds 2 × 20 = 40 to a base height of at least 20.
        s.setHeight(std::max(s.height(), line) + (levels() - 1) * line);
        return s;
    }

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        lastModifiers = e->modifiers();
        QHeaderView::mousePressEvent(e);
    }

    void paintSection(QPainter *painter, const QRect &rect, int logical) const override
    {
        GridColumn *col = m_grid->columnAtLogical(logical);
        if (!col || !rect.isValid())
            return;
        const QStringList parts = m_grid->m_multiTitle ? col->title().split(QLatin1Char('|'))
                                                       : QStringList{col->title()};
        const int total = levels();
        // Each level gets an equal share of the section height. The column's own cell takes
        // whatever is left down to the bottom, including the rounding remainder.
        const int line = total > 1 ? rect.height() / total : rect.height();
        int y = rect.top();
        // Group bands: neighbours whose titles share the leading parts share one cell.
        for (int level = 0; level + 1 < parts.size(); ++level) {
            const int vis = visualIndex(logical);
            int first = vis, last = vis;
            // Grows the band left and right while neighbours share the same parts up to this
            // level. Every section in the band paints the whole band again with the same text.
            while (first > 0 && samePrefix(logicalIndex(first - 1), parts, level))
                --first;
            while (last + 1 < count() && samePrefix(logicalIndex(last + 1), parts, level))
                ++last;
            // The band runs from the first section's left edge to the last section's right edge,
            // in viewport coordinates.
            const int left = sectionViewportPosition(logicalIndex(first));
            const int right = sectionViewportPosition(logicalIndex(last)) + sectionSize(logicalIndex(last));
            drawCell(painter, QRect(left, y, right - left, line), parts[level], -1, false);
            y += line;
        }
        drawCell(painter, QRect(rect.left(), y, rect.width(), rect.bottom() - y + 1), parts.last(), logical, true);
        if (col->sortMarker() != SortMarker::None)
            drawMarker(painter, QRect(rect.left(), y, rect.width(), rect.bottom() - y + 1), col);
    }

private:
    bool samePrefix(int otherLogical, const QStringList &parts, int level) const
    {
        GridColumn *o = m_grid->columnAtLogical(otherLogical);
        if (!o)
            return false;
        if (!o->visible())
            return true; // hidden columns take no room and do not split a group
        const QStringList op = o->title().split(QLatin1Char('|'));
        // A visible neighbour whose title has no part at this level ends the band.
        if (op.size() <= level + 1)
            return false;
        for (int i = 0; i <= level; ++i)
            if (op[i] != parts[i])
                return false;
        return true;
    }

    void drawCell(QPainter *painter, const QRect &r, const QString &text, int logical, bool own) const
    {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = r;
        // A band has no section of its own, so -1 is passed to the style as 0.
        opt.section = std::max(logical, 0);
        opt.text = text;
        opt.textAlignment = Qt::AlignCenter;
        opt.position = QStyleOptionHeader::Middle;
        opt.state = QStyle::State_Raised | QStyle::State_Horizontal;
        if (isEnabled())
            opt.state |= QStyle::State_Enabled;
        if (own && logical >= 0) {
            GridColumn *col = m_grid->columnAtLogical(logical);
            if (col && col->sortMarker() != SortMarker::None)
                // room for the marker, and for the column's place when several columns sort
                opt.rect.adjust(0, 0, m_grid->sortMarkedColumns().size() > 1 ? -26 : -12, 0);
        }
        painter->save();
        painter->setClipRect(r);
        style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
        style()->drawControl(QStyle::CE_HeaderLabel, &opt, painter, this);
        painter->restore();
    }

    void drawMarker(QPainter *painter, const QRect &r, GridColumn *col) const
    {
        // The triangle sits 7 pixels in from the right edge, within the 12 pixels cut from the
        // label. The place number fills the 12 pixels to its left, within the 26 cut when several
        // columns sort.
        const int cx = r.right() - 7, cy = r.center().y();
        QPainterPath tri;
        if (col->sortMarker() == SortMarker::Down) { // ascending
            tri.moveTo(cx - 4, cy - 2);
            tri.lineTo(cx + 4, cy - 2);
            tri.lineTo(cx, cy + 3);
        } else {
            tri.moveTo(cx - 4, cy + 3);
            tri.lineTo(cx + 4, cy + 3);
            tri.lineTo(cx, cy - 2);
        }
        tri.closeSubpath();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(tri, palette().color(QPalette::ButtonText));
        const QList<GridColumn *> marked = m_grid->sortMarkedColumns();
        if (marked.size() > 1) {
            QFont f = font();
            // The place number is the column's 1-based position in sortMarkedColumns, drawn at 80%
            // of the font size but never under 6 points.
            f.setPointSizeF(std::max(6.0, f.pointSizeF() * 0.8));
            painter->setFont(f);
            // Beside the marker, not above it, so the place in the sort fits a one-line title.
            const int h = QFontMetrics(f).height();
            painter->drawText(QRect(cx - 18, cy - h / 2, 12, h), Qt::AlignRight | Qt::AlignVCenter,
                              QString::number(marked.indexOf(col) + 1));
        }
        painter->restore();
    }

    DBGrid *m_grid;
};

// ================================================================ indicator column

class GridIndicatorHeader : public QHeaderView {
public:
    explicit GridIndicatorHeader(DBGrid *grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid) {}

    // A fixed 12-pixel-wide column for the row marker.
    QSize sizeHint() const override { return QSize(12, 0); }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logical) const override
    {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = rect;
        opt.section = logical;
        opt.state = QStyle::State_Raised | QStyle::State_Enabled;
        style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
        // Only the current row gets a mark; every other row shows a plain section.
        if (logical != m_grid->m_model->currentModelRow())
            return;
        DataSet *ds = m_grid->dataSet();
        const QPoint c = rect.center();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette().color(QPalette::ButtonText);
        // Insert shows a star and edit shows an I-beam of three lines. Every other state, and a
        // missing dataset, shows a right-pointing triangle.
        if (ds && ds->state() == DataSetState::Insert) {
            painter->setPen(ink);
            painter->drawText(rect, Qt::AlignCenter, QStringLiteral("*"));
        } else if (ds && ds->state() == DataSetState::Edit) {
            painter->setPen(QPen(ink, 1));
            painter->drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
            painter->drawLine(c.x() - 2, c.y() - 4, c.x() + 2, c.y() - 4);
            painter->drawLine(c.x() - 2, c.y() + 4, c.x() + 2, c.y() + 4);
        } else {
            QPainterPath tri;
            tri.moveTo(c.x() - 2, c.y() - 4);
            tri.lineTo(c.x() + 3, c.y());
            tri.lineTo(c.x() - 2, c.y() + 4);
            tri.closeSubpath();
            painter->fillPath(tri, ink);
        }
        painter->restore();
    }

private:
    DBGrid *m_grid;
};

} // namespace kv
