// The workbook of a grid, read back with openpyxl.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ExportFixture.h"
#include "ExportReaders.h"
#include "XlsxExport.h"
#include "util/Error.h"

using namespace kv;
using namespace exporttest;

namespace {

// Returns one cell's JSON object from the openpyxl dump, addressed by row and column. Row 0 is the
// title row, so data row i sits at row i + 1.
QJsonObject cell(const QJsonObject &book, int row, int column)
{
    return book[QStringLiteral("rows")].toArray()[row].toArray()[column].toObject();
}

} // namespace

// The export is asserted before the check for openpyxl, because only reading the workbook back
// needs that tool.
TEST(XlsxExport, TitlesFrozenNumbersAndDatesTypedWidthsFromTheGridAndTheSumsLast)
{
    GridWindow w(6);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("day.xlsx"));
    const GridSnapshot grid = w.snapshot();
    ASSERT_TRUE(exportGridXlsx(grid, QStringLiteral("中心大货查询"), path));
    KV_NEED_TOOL(haveOpenpyxl(), "python3-openpyxl");
    const QJsonObject book = readWorkbook(path);

    EXPECT_EQ(book[QStringLiteral("sheet")].toString(), QStringLiteral("中心大货查询"));
    EXPECT_EQ(book[QStringLiteral("freeze")].toString(), QStringLiteral("A2")) << "the title row stays in view";
    const QJsonArray rows = book[QStringLiteral("rows")].toArray();
    // The count is 1 + 6 + 2 = 9, so the caption footer is row 7 and the value footer is row 8.
    ASSERT_EQ(rows.size(), 1 + 6 + 2) << "titles, the rows, the two footer rows";

    // The visible columns in the grid's order; the hidden remark is not there.
    const QStringList titles{QStringLiteral("录帐"), QStringLiteral("单号"), QStringLiteral("寄件日期"), QStringLiteral("重量"),
                             QStringLiteral("件数"), QStringLiteral("派件站点"), QStringLiteral("大货费")};
    // The row holds seven titles, one per visible column, so the hidden remark takes no column
    // here.
    ASSERT_EQ(rows[0].toArray().size(), titles.size());
    for (int c = 0; c < titles.size(); ++c) {
        EXPECT_EQ(cell(book, 0, c)[QStringLiteral("text")].toString(), titles[c]);
        EXPECT_TRUE(cell(book, 0, c)[QStringLiteral("bold")].toBool());
    }

    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const int r = i + 1;
        // Column 0 alternates with the row: even i gives "0" and odd i gives "1", so i = 3 reads
        // "1".
        EXPECT_EQ(cell(book, r, 0)[QStringLiteral("text")].toString(), i % 2 ? QStringLiteral("1") : QStringLiteral("0"));
        // Read under the "text" key, so the export must not type these digit strings as numbers.
        EXPECT_EQ(cell(book, r, 1)[QStringLiteral("text")].toString(), GridWindow::bill(i)) << "a waybill number stays text";
        EXPECT_EQ(cell(book, r, 2)[QStringLiteral("date")].toString(),
                  GridWindow::sent(i).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        // Qt's pattern "yyyy-MM-dd" gives the expected value. The cell's number format uses
        // spreadsheet codes, where the lower-case mm after hh means minutes.
        EXPECT_EQ(cell(book, r, 2)[QStringLiteral("format")].toString(), QStringLiteral("yyyy-mm-dd hh:mm:ss"));
        EXPECT_DOUBLE_EQ(cell(book, r, 3)[QStringLiteral("number")].toDouble(), GridWindow::weight(i));
        // Pieces cycle through 1, 2, 3, so i = 4 gives 1 + 4 % 3 = 2.
        EXPECT_EQ(cell(book, r, 4)[QStringLiteral("number")].toInt(), 1 + i % 3);
        // Columns 5 and 6 are checked only for the kind of value they hold, not for its content.
        EXPECT_TRUE(cell(book, r, 5).contains(QStringLiteral("text")));
        EXPECT_TRUE(cell(book, r, 6).contains(QStringLiteral("number")));
    }

    // The footers as the grid shows them: captions over the record count and the sums.
    EXPECT_EQ(cell(book, 7, 0)[QStringLiteral("text")].toString(), QStringLiteral("记录数"));
    // The caption row also carries a caption over the weight column, not only over the first
    // column.
    EXPECT_EQ(cell(book, 7, 3)[QStringLiteral("text")].toString(), QStringLiteral("重量"));
    // The record count sits under the first column's caption, in the second footer row.
    EXPECT_EQ(cell(book, 8, 0)[QStringLiteral("number")].toInt(), 6);
    // The sums are rebuilt from the written cells, so the footer is checked against what the
    // workbook actually holds.
    double weights = 0, pieces = 0, fees = 0;
    for (int i = 0; i < 6; ++i) {
        weights += cell(book, i + 1, 3)[QStringLiteral("number")].toDouble();
        pieces += cell(book, i + 1, 4)[QStringLiteral("number")].toDouble();
        fees += cell(book, i + 1, 6)[QStringLiteral("number")].toDouble();
    }
    EXPECT_DOUBLE_EQ(cell(book, 8, 3)[QStringLiteral("number")].toDouble(), weights);
    // At 15 significant digits, the stored sum must print exactly as the grid's own WEIGHT footer
    // text.
    EXPECT_EQ(QString::number(cell(book, 8, 3)[QStringLiteral("number")].toDouble(), 'g', 15), w.footerText("WEIGHT"));
    EXPECT_DOUBLE_EQ(cell(book, 8, 4)[QStringLiteral("number")].toDouble(), pieces);
    EXPECT_DOUBLE_EQ(cell(book, 8, 6)[QStringLiteral("number")].toDouble(), fees);
    EXPECT_TRUE(cell(book, 8, 3)[QStringLiteral("bold")].toBool());
    // QColor::name() gives the "#rrggbb" form that the reader reports for fills.
    const QString footerFill = w.grid()->footerColor().name();
    EXPECT_EQ(cell(book, 7, 0)[QStringLiteral("fill")].toString(), footerFill) << "the footers in the grid's colour";
    EXPECT_EQ(cell(book, 8, 3)[QStringLiteral("fill")].toString(), footerFill);

    // Column widths follow the grid's (a spreadsheet's character is 7 pixels, plus 5 of padding).
    const QJsonArray widths = book[QStringLiteral("widths")].toArray();
    ASSERT_EQ(widths.size(), grid.columnCount());
    // A width of w characters maps back to w * 7 + 5 pixels, so 100 pixels corresponds to about
    // 13.57 characters. The tolerance of 7 allows one character of rounding.
    for (int c = 0; c < grid.columnCount(); ++c)
        EXPECT_NEAR(widths[c].toDouble() * 7 + 5, grid.columns()[c].width, 7) << c;
}

TEST(XlsxExport, StoppedHalfWayTheOldFileStaysAndNothingIsLeftBeside)
{
    GridWindow w(40);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("day.xlsx"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("yesterday's list");
    }
    int asked = 0;
    // The callback stops the run by returning false. It gets 40 as the total, and asked ends at 10
    // only if done counts finished rows from 1: calls with done = 1..9 continue, and done = 10
    // stops.
    EXPECT_FALSE(exportGridXlsx(w.snapshot(), QStringLiteral("中心大货查询"), path, [&](int done, int total) {
        ++asked;
        EXPECT_EQ(total, 40);
        return done < 10;
    }));
    EXPECT_EQ(asked, 10);
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("yesterday's list"));
    // Hidden files are listed too, so any temporary file left beside the target would show here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("day.xlsx")});

    // Run to its end, it replaces the file.
    ASSERT_TRUE(exportGridXlsx(w.snapshot(), QStringLiteral("中心大货查询"), path));
    // The file is reopened so the read sees what is at the path now, not what the earlier handle
    // had open.
    kept.close();
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // A zip archive begins with the bytes "PK".
    EXPECT_TRUE(kept.read(2) == "PK") << "a zip container, as every workbook";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("day.xlsx")});
}

TEST(XlsxExport, AFolderThatTakesNoFileIsRefusedInWords)
{
    GridWindow w(2);
    try {
        // The path must raise Error. Only the message's start is checked: the Chinese prefix, the
        // path and a full-width colon. The cause that follows is not checked.
        exportGridXlsx(w.snapshot(), QStringLiteral("中心大货查询"), QStringLiteral("/nonexistent-folder/day.xlsx"));
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("无法写入文件 /nonexistent-folder/day.xlsx："))) << e.message().toStdString();
    }
}

TEST(XlsxExport, SheetNamesKeepToWhatSpreadsheetsAllow)
{
    // The expected names follow the spreadsheet rules. Brackets, colon, asterisk, question mark
    // and both slashes are dropped. Names are cut to 31 characters, surrounding apostrophes go,
    // and an empty result becomes "Sheet1".
    EXPECT_EQ(xlsxSheetName(QStringLiteral("大货未入预付款查询 - 寄件网点汇总")), QStringLiteral("大货未入预付款查询 - 寄件网点汇总"));
    EXPECT_EQ(xlsxSheetName(QStringLiteral("a[b]:c*d?e/f\\g")), QStringLiteral("abcdefg"));
    EXPECT_EQ(xlsxSheetName(QString(40, QLatin1Char('x'))).size(), 31);
    EXPECT_EQ(xlsxSheetName(QStringLiteral("'引号'")), QStringLiteral("引号"));
    EXPECT_EQ(xlsxSheetName(QStringLiteral("[]")), QStringLiteral("Sheet1"));
}
