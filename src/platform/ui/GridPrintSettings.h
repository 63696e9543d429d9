#pragma once

#include <QMarginsF>
#include <QObject>
#include <QPointer>
#include <QString>

#include "util/platform_export.h"

namespace kv {

class DBGrid;

// A band across the top or the bottom of every printed page: its font and whether a rule line
// separates it from the rows.
struct PrintBand {
    QString fontFamily = QStringLiteral("宋体");
    int fontPixels = 14;   // at the screen's 96 pixels an inch
    bool bold = false;
    bool ruleLine = true;
};

// How a grid is laid out on paper. Lengths are millimetres.
struct GridPrintSettings {
    QMarginsF marginsMm{2.0, 2.0, 2.0, 2.0};
    PrintBand pageHeader{QStringLiteral("宋体"), 14, true, true};
    PrintBand pageFooter{QStringLiteral("宋体"), 14, false, true};
};

// The print settings a window keeps beside one of its grids (the data view frame's
// DataViewPrint). The host finds them through the grid it was handed, without knowing the
// frame: GridPrintComponent::settingsFor(grid).
class KV_PLATFORM_EXPORT GridPrintComponent : public QObject {
    Q_OBJECT
public:
    // A child of `parent`, which should also hold the grid (the frame that embeds both).
    GridPrintComponent(DBGrid *grid, QObject *parent);

    DBGrid *grid() const;
    GridPrintSettings settings;

    // The component bound to the grid among the grid's siblings, or null.
    static const GridPrintComponent *boundTo(const QObject *grid);
    // Its settings, or the defaults above for a grid without a component.
    static GridPrintSettings settingsFor(const QObject *grid);

private:
    QPointer<DBGrid> m_grid;
};

} // namespace kv
