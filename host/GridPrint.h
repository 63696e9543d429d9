#pragma once

#include <QDateTime>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "GridExport.h"
#include "GridPageLayout.h"
#include "ui/GridPrintSettings.h"

class QPagedPaintDevice;

namespace kv {

class GridSnapshot;

// The head of every printed page: the window's caption, the criteria its rows were asked for,
// and when it was printed (at the foot of the page).
struct GridPrintHeader {
    QString caption;
    QString criteria;
    QDateTime printedAt;
};

// The grid's own text size on paper, at full scale.
inline constexpr double kGridFontPoints = 9.0;
// A title, data or footer row of that text, at full scale.
inline constexpr double kGridRowMm = 5.0;

// A font family for printing: the declared one when the font database has it, else a family
// that writes Chinese (the common Song and Hei faces first, then any the database says writes
// Simplified Chinese), else the declared one all the same for the toolkit to substitute.
QString chooseFontFamily(const QString &declared, const QStringList &families,
                         const std::function<bool(const QString &family)> &writesChinese);
// chooseFontFamily over the machine's font database.
QString printFontFamily(const QString &declared);

// The pages of the grid on paper of this size (upright), with the settings' margins and bands.
GridPageLayout layoutGridForPaper(const GridSnapshot &grid, const GridPrintSettings &settings,
                                  const GridPrintHeader &header, const QSizeF &paperMm,
                                  const std::optional<QPageLayout::Orientation> &orientation = {},
                                  const std::optional<QMarginsF> &marginsMm = {});

// Prints the grid onto the device (a printer, a preview's printer, a PDF writer), keeping its
// paper size and setting orientation and margins: on every page the caption (bold) and the
// criteria over a rule line, the titles of the visible columns in their order and widths scaled
// to the page, the rows, and under a rule line the print time and "第 N 页 / 共 M 页"; the
// footers (captions, sums, the record count) after the last row. Returns false when `progress`
// stopped it (a printer's job is then aborted); throws kv::Error when the device cannot be
// painted on.
bool printGrid(QPagedPaintDevice &device, const GridSnapshot &grid, const GridPrintSettings &settings,
               const GridPrintHeader &header, const ExportProgress &progress = {});

// printGrid into a PDF file on A4, written whole or not at all (see writeFileReplacing).
// Returns false when `progress` stopped it (no file is left then).
bool exportGridPdf(const GridSnapshot &grid, const GridPrintSettings &settings, const GridPrintHeader &header,
                   const QString &path, const ExportProgress &progress = {});

} // namespace kv
