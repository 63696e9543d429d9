/*
 * Finds a grid's print settings by searching the grid's parent for a component bound to that grid,
 * and returns a copy of its settings or the defaults.
 */
#include "ui/GridPrintSettings.h"

#include "ui/DBGrid.h"

namespace kv {

GridPrintComponent::GridPrintComponent(DBGrid *grid, QObject *parent) : QObject(parent), m_grid(grid) {}

DBGrid *GridPrintComponent::grid() const { return m_grid.data(); }

const GridPrintComponent *GridPrintComponent::boundTo(const QObject *grid)
{
    if (!grid || !grid->parent())
        return nullptr;
    // Only direct children are searched, so a component placed deeper in the frame is not found.
    const auto found = grid->parent()->findChildren<GridPrintComponent *>(Qt::FindDirectChildrenOnly);
    for (const GridPrintComponent *c : found) {
        if (c->grid() == grid)
            return c;
    }
    return nullptr;
}

GridPrintSettings GridPrintComponent::settingsFor(const QObject *grid)
{
    const GridPrintComponent *c = boundTo(grid);
    return c ? c->settings : GridPrintSettings();
}

} // namespace kv
