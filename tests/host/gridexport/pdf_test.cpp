// The printed pages of a grid, written as PDF and read back with pdftotext and pdfinfo.
#include <QDir>
#include <QPageSize>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ExportFixture.h"
#include "ExportReaders.h"
#include "GridPrint.h"

using namespace kv;
using namespace exporttest;

namespace {

// The caption, criteria and print time are fixed, so every page's text can be matched word for
// word, including the 17:45 print time.
GridPrintHeader dayHeader()
{
    return {QString::fromUtf8(GridWindow::kCaption),
            QStringLiteral("寄件日期：2024-06-15 00:00:00 至 2024-06-15 23:59:59  寄件网点：上海浦东网点"),
            QDateTime(QDate(2024, 6, 15), QTime(17, 45))};
}

GridPrintSettings frameSettings(const GridWindow &w) { return GridPrintComponent::settingsFor(w.grid()); }

} // namespace

TEST(PdfExport, EveryPageHeadedAndNumberedEveryRowOnceAndTheSumsOnTheLastPage)
{
    const int rows = 130;
    GridWindow w(rows);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("day.pdf"));
    const GridSnapshot grid = w.snapshot();
    ASSERT_TRUE(exportGridPdf(grid, frameSettings(w), dayHeader(), path));
    // The page count is predicted by the layout for A4, worked out separately from the export, and
    // the PDF must agree with it.
    const GridPageLayout layout = layoutGridForPaper(grid, frameSettings(w), dayHeader(),
                                                     QPageSize(QPageSize::A4).size(QPageSize::Millimeter));
    ASSERT_GE(layout.pageCount(), 3) << "the list is long enough for several pages";

    // The tool check comes after the export, so the export itself is still asserted on machines
    // without poppler.
    KV_NEED_TOOL(havePdfTools(), "poppler-utils");
    const int pages = pdfPageCount(path);
    ASSERT_EQ(pages, layout.pageCount());
    const QSizeF size = pdfPageSize(path);
    // A4 in points is 210 mm × 72 / 25.4 ≈ 595.3 wide and 297 mm × 72 / 25.4 ≈ 841.9 high.
    EXPECT_NEAR(size.width(), 595.3, 1) << "A4 upright: the seven columns fit";
    EXPECT_NEAR(size.height(), 841.9, 1);

    QString all;
    for (int p = 1; p <= pages; ++p) {
        SCOPED_TRACE(p);
        const QString text = pdfPageText(path, p);
        EXPECT_TRUE(holds(text, QStringLiteral("中心大货查询")));
        EXPECT_TRUE(holds(text, QStringLiteral("寄件日期：2024-06-15 00:00:00 至 2024-06-15 23:59:59")));
        EXPECT_TRUE(holds(text, QStringLiteral("寄件网点：上海浦东网点")));
        EXPECT_TRUE(holds(text, QStringLiteral("第 %1 页 / 共 %2 页").arg(p).arg(pages)));
        EXPECT_TRUE(holds(text, QStringLiteral("打印时间：2024-06-15 17:45")));
        EXPECT_TRUE(holds(text, QStringLiteral("单号"))) << "the titles head every page";
        // 记录数 appears only on the last page, because the footer rows close the list.
        EXPECT_EQ(holds(text, QStringLiteral("记录数")), p == pages) << "the footers close the list";
        all += text;
    }
    // Across all pages each waybill number stands exactly once: no row is repeated or lost at a
    // page break.
    for (int i = 0; i < rows; ++i)
        ASSERT_EQ(cellCount(all, GridWindow::bill(i)), 1) << GridWindow::bill(i).toStdString();
    EXPECT_EQ(cellCount(pdfPageText(path, 1), GridWindow::bill(0)), 1);
    EXPECT_EQ(cellCount(all, GridWindow::sent(rows - 1).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))), 1);
    // The column titled 不打印 is present in the grid but left out of the print.
    EXPECT_FALSE(all.contains(QStringLiteral("不打印"))) << "the hidden column stays off the paper";

    const QString last = pdfPageText(path, pages);
    // footerText gives the text the grid's footer shows for each field. The same text must stand
    // once, as a cell of its own, on the last page.
    for (const char *field : {"BL_RECORD_AUDITOR", "WEIGHT", "PIECE_NUMBER", "BIG_GOODS_FEE"}) {
        const QString shown = w.footerText(field);
        ASSERT_FALSE(shown.isEmpty()) << field;
        EXPECT_EQ(cellCount(last, shown), 1) << field << " " << shown.toStdString();
    }
    EXPECT_EQ(w.footerText("BL_RECORD_AUDITOR"), QString::number(rows));
}

TEST(PdfExport, ColumnsWiderThanAnUprightPageTurnIt)
{
    GridWindow w(3);
    // Seven columns of 130 pixels make 910 pixels, or 241 mm, which is wider than the 206 mm
    // upright body. The page turns, so the width and height in points swap.
    for (GridColumn *c : w.grid()->columns())
        c->setWidth(130); // seven columns of 130 pixels: 241 mm
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wide.pdf"));
    ASSERT_TRUE(exportGridPdf(w.snapshot(), frameSettings(w), dayHeader(), path));
    KV_NEED_TOOL(havePdfTools(), "poppler-utils");
    const QSizeF size = pdfPageSize(path);
    EXPECT_NEAR(size.width(), 841.9, 1);
    EXPECT_NEAR(size.height(), 595.3, 1);
    EXPECT_EQ(pdfPageCount(path), 1);
    EXPECT_TRUE(pdfPageText(path, 1).contains(GridWindow::bill(2)));
}

TEST(PdfExport, StoppedHalfWayLeavesNoFile)
{
    GridWindow w(60);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("day.pdf"));
    // The callback receives the rows done and the total, and returns whether to go on. Here it
    // returns false once 20 rows are done, and the export then returns false.
    EXPECT_FALSE(exportGridPdf(w.snapshot(), frameSettings(w), dayHeader(), path,
                               [](int done, int) { return done < 20; }));
    // Stopping part-way leaves neither the PDF nor any hidden temporary file.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
