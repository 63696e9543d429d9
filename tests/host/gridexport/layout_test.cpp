// Pages of a printed grid, file names of exports, and the print font.
#include <QFontDatabase>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <numeric>

#include "GridExport.h"
#include "GridPageLayout.h"
#include "GridPrint.h"
#include "support/QtPrinters.h"

using namespace kv;

namespace {

// A4 with the data view's margins and bands: the caption and the criteria over a rule line, the
// page number under one.
GridPageInput a4(QVector<int> columns, int rows, int footerRows = 2)
{
    // The header band holds two lines and a rule, and the footer band holds one line and a rule.
    // By default there are two footer rows (captions and values) after the last data row.
    GridPageInput in;
    in.columnPixels = std::move(columns);
    in.rows = rows;
    in.footerRows = footerRows;
    in.headerMm = bandHeightMm(14, 2, true);
    in.footerMm = bandHeightMm(14, 1, true);
    return in;
}

double sum(const QVector<double> &v) { return std::accumulate(v.begin(), v.end(), 0.0); }

} // namespace

TEST(GridPageLayout, TurnsAndScalesTheColumnsToThePage)
{
    const struct {
        const char *what;
        QVector<int> columns;
        QPageLayout::Orientation orientation;
        double scale; // 1: the grid's own text size
    } cases[] = {
        {"a few narrow columns stay upright and widen", {60, 90, 60}, QPageLayout::Portrait, 1.0},
        {"columns as wide as the upright body stay upright", {389, 389}, QPageLayout::Portrait, 1.0},
        {"a pixel wider turns the page", {389, 390}, QPageLayout::Landscape, 1.0},
        {"the center query's thirteen columns turn the page", QVector<int>(13, 80), QPageLayout::Landscape, 1.0},
        {"twenty wide columns turn it and shrink", QVector<int>(20, 80), QPageLayout::Landscape, 293.0 / (1600 * kMmPerGridPixel)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case uses 10 rows, so only the width decides the orientation and the scale.
        const GridPageLayout l = layoutGridPages(a4(c.columns, 10));
        EXPECT_EQ(l.orientation, c.orientation);
        const QSizeF paper = c.orientation == QPageLayout::Portrait ? QSizeF(210, 297) : QSizeF(297, 210);
        EXPECT_EQ(l.paperMm, paper);
        // There is a 2 mm margin on each side, so the upright body is 206 × 293 mm. By the second
        // and third cases, 389 + 389 pixels exactly fill its 206 mm width, and one pixel more does
        // not fit.
        EXPECT_EQ(l.bodyMm, QRectF(2, 2, paper.width() - 4, paper.height() - 4));
        // The columns are stretched or shrunk to fill the body's width exactly, narrow columns
        // included.
        EXPECT_NEAR(sum(l.columnMm), l.bodyMm.width(), 1e-9) << "the columns fill the page's width";
        for (int i = 1; i < c.columns.size(); ++i)
            EXPECT_NEAR(l.columnMm[i] / l.columnMm[0], double(c.columns[i]) / c.columns[0], 1e-9)
                << "in the grid's proportions";
        // The scale stays 1 until even the turned body is too narrow. Twenty columns of 80 pixels
        // make 1600 pixels, so the scale is 293 mm divided by 1600 × kMmPerGridPixel mm.
        EXPECT_NEAR(l.scale, c.scale, 1e-9);
        // A row is 5 mm at full scale and shrinks with the columns.
        EXPECT_NEAR(l.rowMm, 5.0 * c.scale, 1e-9);
    }
}

TEST(GridPageLayout, PagesHoldWhatFitsUnderTheTitlesAndTheFootersCloseTheLastOne)
{
    // A single row is enough to learn how many rows fit on a page.
    const GridPageLayout full = layoutGridPages(a4({60, 90, 60}, 1));
    const int perPage = full.rowsPerPage;
    // The title row and a page of rows fit between the bands; one row more would not.
    EXPECT_NEAR(full.tableMm.top(), 2 + bandHeightMm(14, 2, true), 1e-9);
    EXPECT_NEAR(full.tableMm.bottom(), 295 - bandHeightMm(14, 1, true), 1e-9);
    // The title row counts too: the title row plus perPage rows fit, and the title row plus
    // perPage + 1 rows do not.
    EXPECT_LE((perPage + 1) * full.rowMm, full.tableMm.height());
    EXPECT_GT((perPage + 2) * full.rowMm, full.tableMm.height());

    // For example, with perPage = 50: 48 rows leave room for the two footer rows, giving one page.
    // 49 rows push the footers onto a second page with no data rows. 101 rows give pages of 50, 50
    // and 1.
    const struct {
        const char *what;
        int rows;
        QVector<int> rowsOnPages;
    } cases[] = {
        {"no rows: one page of titles and footers", 0, {0}},
        {"a short list: one page", 10, {10}},
        {"room left for the two footer rows", perPage - 2, {perPage - 2}},
        {"one row too many for the footers: they go over", perPage - 1, {perPage - 1, 0}},
        {"a full page: the footers on the next", perPage, {perPage, 0}},
        {"two pages and a row", 2 * perPage + 1, {perPage, perPage, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const GridPageLayout l = layoutGridPages(a4({60, 90, 60}, c.rows));
        ASSERT_EQ(l.pageCount(), c.rowsOnPages.size());
        int next = 0;
        for (int p = 0; p < l.pageCount(); ++p) {
            EXPECT_EQ(l.pages[p].firstRow, next);
            EXPECT_EQ(l.pages[p].rowCount, c.rowsOnPages[p]);
            // Only the last page carries the footers, even when it holds no data rows.
            EXPECT_EQ(l.pages[p].footers, p == l.pageCount() - 1);
            next += l.pages[p].rowCount;
        }
        EXPECT_EQ(next, c.rows);
    }
    // Without footers a full page needs no page after it.
    EXPECT_EQ(layoutGridPages(a4({60, 90, 60}, perPage, 0)).pageCount(), 1);
    // Shrunk rows: more of them on a turned page than at full size.
    EXPECT_GT(layoutGridPages(a4(QVector<int>(20, 80), 1)).rowsPerPage,
              layoutGridPages(a4(QVector<int>(13, 80), 1)).rowsPerPage);
}

TEST(GridPageLayout, PageNumbersAsTheFooterPrintsThem)
{
    EXPECT_EQ(pageNumberText(1, 1), QStringLiteral("第 1 页 / 共 1 页"));
    EXPECT_EQ(pageNumberText(2, 12), QStringLiteral("第 2 页 / 共 12 页"));
}

TEST(PrintFont, TheDeclaredFaceWhenPresentElseOneThatWritesChinese)
{
    // With this predicate no family counts as writing Chinese, so the choice rests on the family
    // names alone.
    const auto noneWrite = [](const QString &) { return false; };
    const struct {
        const char *what;
        QStringList families;
        // Each case decides for itself which families count as writing Chinese, instead of asking
        // the machine's font database.
        std::function<bool(const QString &)> writesChinese;
        const char *chosen;
    } cases[] = {
        {"the declared face", {QStringLiteral("DejaVu Sans"), QStringLiteral("宋体")}, noneWrite, "宋体"},
        {"a Song face before a Hei face",
         {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Serif CJK SC")}, noneWrite, "Noto Serif CJK SC"},
        {"a known face before its monospaced sibling",
         {QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei Mono"), QStringLiteral("WenQuanYi Micro Hei")},
         noneWrite, "WenQuanYi Micro Hei"},
        {"any face the database says writes Chinese",
         {QStringLiteral("DejaVu Sans"), QStringLiteral("Kai Demo")},
         [](const QString &f) { return f == QLatin1String("Kai Demo"); }, "Kai Demo"},
        {"nothing Chinese: the declared name, for the toolkit to substitute", {QStringLiteral("DejaVu Sans")}, noneWrite,
         "宋体"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // By these cases, chooseFontFamily picks, in order: the declared family if it is listed;
        // then a Song face over a Hei face; then a known face over its Mono sibling; then any
        // family the predicate accepts; and otherwise the declared name itself.
        EXPECT_EQ(chooseFontFamily(QStringLiteral("宋体"), c.families, c.writesChinese), QString::fromUtf8(c.chosen));
    }
    // This machine (fonts-wqy-microhei) prints in a face that writes Chinese.
    const QString family = printFontFamily(QStringLiteral("宋体"));
    // printFontFamily asks the real font database, so the result depends on the fonts installed on
    // this machine.
    EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese)) << family.toStdString();
}

TEST(ExportFile, FormatByExtensionAndTheProposedName)
{
    // The extension is matched without regard to case, and any leading path is ignored.
    EXPECT_EQ(exportFormatOf(QStringLiteral("/tmp/day.csv")), GridExportFormat::Csv);
    EXPECT_EQ(exportFormatOf(QStringLiteral("day.XLSX")), GridExportFormat::Xlsx);
    EXPECT_EQ(exportFormatOf(QStringLiteral("日报.Pdf")), GridExportFormat::Pdf);
    // Refused names: an unknown extension, no extension, a last extension other than the three (so
    // "day.pdf.txt" is refused), and "pdf" with no dot.
    for (const char *refused : {"day.xls", "day", "day.pdf.txt", "pdf"})
        EXPECT_FALSE(exportFormatOf(QString::fromUtf8(refused))) << refused;

    const struct {
        const char *name;
        const char *safe;
    } names[] = {
        {"中心大货查询", "中心大货查询"},
        {"大货未入预付款查询 - 寄件网点汇总", "大货未入预付款查询 - 寄件网点汇总"},
        {"a/b\\c:d*e?f\"g<h>i|j", "abcdefghij"},
        {"  .隐藏.  ", "隐藏"},
        {"tab\there", "tabhere"},
        {"", "导出"},
        {"///", "导出"},
    };
    for (const auto &n : names)
        EXPECT_EQ(safeFileName(QString::fromUtf8(n.name)), QString::fromUtf8(n.safe)) << n.name;

    // A suggested path is the Documents folder, then the safe name, then _ and the date as
    // yyyyMMdd, then the extension. For example, "网点/资料" on 2024-06-05 as PDF becomes
    // 网点资料_20240605.pdf, and an empty name becomes 导出.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(exportSuggestedPath(QStringLiteral("中心大货查询"), QDate(2024, 6, 15), GridExportFormat::Xlsx),
              documents + QStringLiteral("/中心大货查询_20240615.xlsx"));
    EXPECT_EQ(exportSuggestedPath(QStringLiteral("网点/资料"), QDate(2024, 6, 5), GridExportFormat::Pdf),
              documents + QStringLiteral("/网点资料_20240605.pdf"));
    EXPECT_EQ(exportSuggestedPath(QString(), QDate(2024, 6, 5), GridExportFormat::Csv),
              documents + QStringLiteral("/导出_20240605.csv"));
}
