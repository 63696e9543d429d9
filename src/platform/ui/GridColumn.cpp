/*
 * Setters of a grid column. Each setter that changes the declaration stores it in the column's
 * definition and then calls the grid's columnDefChanged so the grid applies it. The title-button
 * flag and the position act on the header directly.
 */
#include "ui/GridColumn.h"

#include "ui/DBGrid.h"

namespace kv {

void GridColumn::defChanged() { m_grid->columnDefChanged(this); }

void GridColumn::setFieldName(const QString &name)
{
    m_def.fieldName = name;
    defChanged();
}

void GridColumn::setTitle(const QString &title)
{
    m_def.title = title;
    defChanged();
}

void GridColumn::setVisible(bool on)
{
    m_def.visible = on;
    defChanged();
}

void GridColumn::setWidth(int width)
{
    // A negative width is stored as 0.
    m_def.width = std::max(0, width);
    defChanged();
}

void GridColumn::setReadOnly(bool on)
{
    m_def.readOnly = on;
    defChanged();
}

void GridColumn::setCheckBox(bool on)
{
    m_def.checkBox = on;
    defChanged();
}

void GridColumn::setTitleButton(bool on)
{
    m_titleButton = on;
    // The flag is not part of the definition, so columnDefChanged is skipped and only the header
    // is repainted.
    m_grid->horizontalHeader()->viewport()->update();
}

// The column's visual position in the header, which setIndex uses as the source of the move.
int GridColumn::index() const { return m_grid->horizontalHeader()->visualIndex(m_logical); }

void GridColumn::setIndex(int position) { m_grid->moveColumn(index(), position); }

void GridColumn::addFooter(const GridFooter &footer)
{
    m_def.footers.append(footer);
    defChanged();
}

void GridColumn::setFooter(int i, const GridFooter &footer)
{
    if (i < 0)
        return;
    // Setting footer 3 of a column that has one footer first grows the list to four; the added
    // ones are default footers (left-aligned, no value).
    if (i >= m_def.footers.size())
        m_def.footers.resize(i + 1);
    m_def.footers[i] = footer;
    defChanged();
}

void GridColumn::setFooters(const QVector<GridFooter> &footers)
{
    m_def.footers = footers;
    defChanged();
}

} // namespace kv
