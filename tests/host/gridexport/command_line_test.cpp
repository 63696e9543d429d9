// korvane-host --export from the command line: the demo's day in the center query, written as a
// workbook, printed pages and CSV, each read back; and the refusals, in words on standard error
// with a failing status.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ExportReaders.h"
#include "support/QtPrinters.h"

using namespace exporttest;

namespace {

// The exit code stays -1 when the host is killed after its time runs out or ends abnormally, so
// neither case can pass as success or as a particular failing status.
struct HostRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The built host on a demo workspace of this test's own, logged in as the center clerk, with the
// center query opened and run by today's dates, as a script would start it.
class CommandLineExport : public ::testing::Test {
protected:
    // The default arguments open the center query and run it with --query. The refusal test passes
    // its own list, which is empty when it wants no window at all. Every run gets its own demo
    // workspace under the temporary folder and ends with --quit, so the host exits after the
    // export instead of waiting at its window.
    HostRun host(const QStringList &more, const QStringList &open = {QStringLiteral("--open"), QStringLiteral("frm_CenterQuery000"),
                                                                      QStringLiteral("--query")})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the host's widgets run with no display attached.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KORVANE_WORKSTATION_DIR"), dir.filePath(QStringLiteral("workstation")));
        p.setProcessEnvironment(env);
        // Relative targets such as "day.csv" are resolved against this working directory, which is
        // the same folder file() resolves names in. That lets each test check what the host wrote.
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(KV_HOST_BIN), QStringList{QStringLiteral("--demo=center"), QStringLiteral("--workdir"),
                                                         dir.filePath(QStringLiteral("demo"))} +
                                                 open + more + QStringList{QStringLiteral("--quit")});
        HostRun r;
        // The wait is five minutes. On timeout the process is killed and reaped, the failure is
        // recorded, and the -1 result is returned so the callers' status checks fail as well.
        if (!p.waitForFinished(300000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "the host did not end";
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        // Standard output and error are read in the local encoding, unlike the UTF-8 that runTool
        // assumes for the reading tools.
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

    QString file(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Each test gets a fresh temporary folder, removed when the fixture ends, so the refusal
    // test's check for an empty folder sees only its own runs.
    QTemporaryDir dir;
};

// Checks the UTF-8 byte-order mark, drops its three bytes and splits the rest on CR LF. Because
// the last line also ends with CR LF, the split leaves one empty element at the end: "a\r\nb\r\n"
// gives ["a", "b", ""], which becomes ["a", "b"].
QStringList csvLines(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.takeLast(), QString()) << "every line ends with CR LF";
    return lines;
}

// If the row or column is out of range, QJsonArray yields an undefined value, so the result is an
// empty object. Lookups on it then give an empty string or 0 rather than crashing.
QJsonObject cell(const QJsonArray &rows, int row, int column) { return rows[row].toArray()[column].toObject(); }

} // namespace

TEST_F(CommandLineExport, TheDayOfTheCenterQueryAsCsvWorkbookAndPdf)
{
    // The rows as the grid shows them, in the format that was there before the others.
    HostRun r = host({QStringLiteral("--export"), QStringLiteral("day.csv")});
    // This is an ASSERT so that a failed export does not go on to read a file that was never
    // written.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("已导出：%1").arg(file("day.csv")))) << r.out.toStdString();
    const QStringList csv = csvLines(file("day.csv"));
    ASSERT_GE(csv.size(), 2) << "today's demo records of 上海财务中心";
    EXPECT_EQ(csv[0], QStringLiteral("录帐,单号,寄件日期,重量,件数,收件地址,派件站点,大货费,派件费,寄件站点,派件地址,子单号"))
        << "the visible columns of the center query, in their order";
    const int rows = csv.size() - 1;
    QStringList bills;
    for (int i = 1; i <= rows; ++i)
        bills << csv[i].split(QLatin1Char(','))[1];
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_TRUE(csv[1].split(QLatin1Char(','))[2].startsWith(today));

    // Each format comes from a separate host run that repeats the query. The comparisons below
    // expect those runs to give the same rows, in the same order, as the CSV run.
    r = host({QStringLiteral("--export"), QStringLiteral("day.xlsx")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = host({QStringLiteral("--export"), QStringLiteral("day.pdf")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    // The tool checks come after all three exports, so the host's own exports are still tested
    // where the tools are missing. A skip here ends the rest of the test.
    KV_NEED_TOOL(haveOpenpyxl(), "python3-openpyxl");
    const QJsonObject book = readWorkbook(file("day.xlsx"));
    EXPECT_EQ(book[QStringLiteral("sheet")].toString(), QStringLiteral("中心大货查询"));
    EXPECT_EQ(book[QStringLiteral("freeze")].toString(), QStringLiteral("A2"));
    const QJsonArray sheet = book[QStringLiteral("rows")].toArray();
    // The sheet holds one title row, the data rows and two footer rows: the captions, with 记录数 in
    // column 0, and then the values, with the record count in column 0.
    ASSERT_EQ(sheet.size(), 1 + rows + 2);
    for (int c = 0; c < 12; ++c)
        EXPECT_EQ(cell(sheet, 0, c)[QStringLiteral("text")].toString(), csv[0].split(QLatin1Char(','))[c]);
    // The weight (column 3) and fee (column 7) sums are taken from the workbook's own cells and
    // then compared with its footer. EXPECT_DOUBLE_EQ allows a few ULPs of difference from the
    // order of summation.
    double weights = 0, fees = 0;
    for (int i = 0; i < rows; ++i) {
        EXPECT_EQ(cell(sheet, i + 1, 1)[QStringLiteral("text")].toString(), bills[i]);
        EXPECT_TRUE(cell(sheet, i + 1, 2)[QStringLiteral("date")].toString().startsWith(today));
        weights += cell(sheet, i + 1, 3)[QStringLiteral("number")].toDouble();
        fees += cell(sheet, i + 1, 7)[QStringLiteral("number")].toDouble();
    }
    EXPECT_EQ(cell(sheet, rows + 1, 0)[QStringLiteral("text")].toString(), QStringLiteral("记录数"));
    EXPECT_EQ(cell(sheet, rows + 2, 0)[QStringLiteral("number")].toInt(), rows);
    EXPECT_DOUBLE_EQ(cell(sheet, rows + 2, 3)[QStringLiteral("number")].toDouble(), weights);
    EXPECT_DOUBLE_EQ(cell(sheet, rows + 2, 7)[QStringLiteral("number")].toDouble(), fees);

    KV_NEED_TOOL(havePdfTools(), "poppler-utils");
    const int pages = pdfPageCount(file("day.pdf"));
    ASSERT_GE(pages, 1);
    const QSizeF size = pdfPageSize(file("day.pdf"));
    EXPECT_GT(size.width(), size.height()) << "the twelve columns turn the page";
    // All pages are joined so that each waybill number can be counted exactly once over the whole
    // document. A row repeated or lost at a page break then shows up as a count of 2 or 0.
    QString all;
    for (int p = 1; p <= pages; ++p)
        all += pdfPageText(file("day.pdf"), p);
    const QString first = pdfPageText(file("day.pdf"), 1);
    EXPECT_TRUE(holds(first, QStringLiteral("中心大货查询")));
    EXPECT_TRUE(holds(first, QStringLiteral("寄件日期：%1 00:00:00 至 %1 23:59:59").arg(today)))
        << "the window's criteria head the list";
    EXPECT_TRUE(holds(first, QStringLiteral("第 1 页 / 共 %1 页").arg(pages)));
    for (const QString &bill : bills)
        EXPECT_EQ(cellCount(all, bill), 1) << bill.toStdString();
    const QString last = pdfPageText(file("day.pdf"), pages);
    EXPECT_TRUE(holds(last, QStringLiteral("记录数")));
    // This is only "at least once", because the same digits may stand as another cell on that
    // page.
    EXPECT_GE(cellCount(last, QString::number(rows)), 1) << "the record count on the last page";
    // 'g' with 15 significant digits gives the shortest plain form, for example 12.5 stays "12.5"
    // and 30.0 becomes "30". The test expects the PDF footer to print its sums in that form.
    EXPECT_EQ(cellCount(last, QString::number(weights, 'g', 15)), 1) << "the weight sum on the last page";
    EXPECT_EQ(cellCount(last, QString::number(fees, 'g', 15)), 1) << "the fee sum on the last page";
}

TEST_F(CommandLineExport, RefusalsAreToldOnStandardErrorWithAFailingStatus)
{
    const struct {
        const char *what;
        QStringList open;
        const char *target;
        const char *message;
    } cases[] = {
        {"an extension that names no format", {QStringLiteral("--open"), QStringLiteral("frm_CenterQuery000")}, "day.xls",
         "文件名须以 .csv、.xlsx 或 .pdf 结尾"},
        {"a folder that does not exist", {QStringLiteral("--open"), QStringLiteral("frm_CenterQuery000")},
         "missing/day.pdf", "无法写入文件"},
        {"no window with a grid", {}, "day.xlsx", "当前窗口没有可导出的表格"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The case's own open list replaces the default one, so no --query is given. With the
        // empty list, the host has no window open when --export runs.
        const HostRun r = host({QStringLiteral("--export"), QString::fromUtf8(c.target)}, c.open);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        // No file is created at the target path, not even for the folder that does not exist.
        EXPECT_FALSE(QFile::exists(file(c.target)));
    }
    // After all three refusals the folder holds no files, hidden temporaries included. The host's
    // "workstation" and "demo" entries are folders, and QDir::Files leaves folders out.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList()) << "nothing half-written is left";
}
