/*
 * Computes the millimetre geometry of a printed grid: the page orientation, the body and table
 * rectangles, and column widths stretched or shrunk to the body width. It also sets the row height
 * and splits the rows into pages, with the footers placed after the last row. The band helpers
 * give the heights that callers pass in as the header and footer bands.
 */
#include "GridPageLayout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kv {

namespace {
constexpr double kLineSpacing = 1.5;  // a line of text as a multiple of its font's height
constexpr double kSlackMm = 1e-6;     // rounding of sums of widths and heights
} // namespace

QVector<double> GridPageLayout::columnEdges() const
{
    // Starts at 0 and adds each width, so n columns give n+1 edges, the last being the total
    // width.
    QVector<double> edges{0.0};
    for (double w : columnMm)
        edges << edges.last() + w;
    return edges;
}

double bandLineMm(int fontPixels) { return fontPixels * kMmPerGridPixel * kLineSpacing; }

double bandHeightMm(int fontPixels, int lines, bool ruleLine)
{
    return lines * bandLineMm(fontPixels) + (ruleLine ? kRuleGapMm : 0.0);
}

GridPageLayout layoutGridPages(const GridPageInput &in)
{
    GridPageLayout out;
    const double naturalMm = std::accumulate(in.columnPixels.begin(), in.columnPixels.end(), 0.0) * kMmPerGridPixel;
    const QSizeF upright(std::min(in.paperMm.width(), in.paperMm.height()),
                         std::max(in.paperMm.width(), in.paperMm.height()));
    const double uprightBodyMm = upright.width() - in.marginsMm.left() - in.marginsMm.right();
    // Example: columns of 1000 px are 264.6 mm, wider than the 206 mm body of upright A4 with 2 mm
    // margins, so landscape is taken.
    out.orientation = in.orientation ? *in.orientation
                      : naturalMm > uprightBodyMm + kSlackMm ? QPageLayout::Landscape
                                                             : QPageLayout::Portrait;
    out.paperMm = out.orientation == QPageLayout::Landscape ? upright.transposed() : upright;
    out.bodyMm = QRectF(in.marginsMm.left(), in.marginsMm.top(),
                        out.paperMm.width() - in.marginsMm.left() - in.marginsMm.right(),
                        out.paperMm.height() - in.marginsMm.top() - in.marginsMm.bottom());

    // With a landscape body of 293 mm, fill is 293 / 264.6 ≈ 1.107 and widens the columns, but
    // scale stays 1, so text and rows are never enlarged. A total width of zero keeps fill at 1.
    const double fill = naturalMm > 0 ? out.bodyMm.width() / naturalMm : 1.0;
    for (int px : in.columnPixels)
        out.columnMm << px * kMmPerGridPixel * fill;
    out.scale = std::min(1.0, fill);
    out.rowMm = in.rowMm * out.scale;

    out.tableMm = QRectF(out.bodyMm.left(), out.bodyMm.top() + in.headerMm, out.bodyMm.width(),
                         std::max(0.0, out.bodyMm.height() - in.headerMm - in.footerMm));
    // The title row heads every page.
    out.rowsPerPage = std::max(1, int(std::floor((out.tableMm.height() - out.rowMm) / out.rowMm + kSlackMm)));

    int row = 0;
    while (row < in.rows) {
        const int count = std::min(out.rowsPerPage, in.rows - row);
        out.pages.append({row, count, false});
        row += count;
    }
    // An empty page is added when there are no rows, or when the footers do not fit under the last
    // page's rows. With 36 rows a page and 3 footer rows, a last page of 36 rows moves the footers
    // to a page of their own, while a last page of 8 rows keeps them.
    if (out.pages.isEmpty() || out.pages.last().rowCount + in.footerRows > out.rowsPerPage)
        out.pages.append({in.rows, 0, false});
    out.pages.last().footers = true;
    return out;
}

QString pageNumberText(int page, int pageCount)
{
    return QStringLiteral("第 %1 页 / 共 %2 页").arg(page).arg(pageCount);
}

} // namespace kv
