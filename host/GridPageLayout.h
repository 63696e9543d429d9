#pragma once

#include <QMarginsF>
#include <QPageLayout>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVector>
#include <optional>

namespace kv {

// Millimetres of one grid pixel: grids are laid out in screen pixels of 96 an inch.
inline constexpr double kMmPerGridPixel = 25.4 / 96.0;

// What the pages of a printed grid are laid out from.
struct GridPageInput {
    QVector<int> columnPixels;  // the visible columns' widths as the grid shows them, in order
    int rows = 0;               // data rows
    int footerRows = 0;         // rows of footers (captions, sums, the count) after the last row
    QSizeF paperMm{210, 297};   // the paper, upright
    QMarginsF marginsMm{2, 2, 2, 2};
    double headerMm = 0;        // the page header band, its rule line included
    double footerMm = 0;        // the page footer band, its rule line included
    double rowMm = 5.0;         // a title, data or footer row with the grid's own font size
    // Set when the orientation is given (a printer that kept its own); otherwise landscape is
    // taken when the columns at their own width are wider than an upright page.
    std::optional<QPageLayout::Orientation> orientation;
};

// One page: a run of rows, and whether the footers close it.
struct GridPage {
    int firstRow = 0;
    int rowCount = 0;
    bool footers = false;
};

// Pages of a printed grid, in millimetres on the page (origin at the paper's top left).
struct GridPageLayout {
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QSizeF paperMm;             // as turned
    QRectF bodyMm;              // inside the margins
    QRectF tableMm;             // where the title row and the rows go: the body less the bands
    QVector<double> columnMm;   // widths scaled to fill the body's width
    double scale = 1.0;         // of the grid's text and rows: 1, or less where shrunk to fit
    double rowMm = 0;           // a row as printed
    int rowsPerPage = 0;        // data rows under the title row of a full page
    QVector<GridPage> pages;    // at least one

    int pageCount() const { return int(pages.size()); }
    // Left edge of each column and the right edge of the last, from the body's left.
    QVector<double> columnEdges() const;
};

// Turns, scales and paginates: landscape when the columns at their own width are wider than the
// upright body; the widths then scaled to fill the body's width exactly (text and rows shrink
// with them only where the columns had to be narrowed); as many rows a page as fit under the
// repeated title row; the footers after the last row, on a page of their own when that one is
// full. No rows still make a page, with the titles and the footers.
GridPageLayout layoutGridPages(const GridPageInput &input);

// A line of text of `fontPixels` in a page band, and the room its rule line takes.
double bandLineMm(int fontPixels);
inline constexpr double kRuleGapMm = 1.5;
// The height of a band of `lines` lines of text of `fontPixels`, with its rule line.
double bandHeightMm(int fontPixels, int lines, bool ruleLine);

// "第 1 页 / 共 3 页".
QString pageNumberText(int page, int pageCount);

} // namespace kv
