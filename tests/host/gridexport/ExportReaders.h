#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// The exports are read back with the tools a clerk's files meet elsewhere: poppler's pdftotext
// and pdfinfo, and openpyxl (scripts/setup installs poppler-utils and python3-openpyxl).
//
// A test that needs a missing tool fails where the tools are required (KV_REQUIRE_TEST_TOOLS,
// which scripts/test sets, as it installs them); run by hand without them, it is skipped and
// says which package to install.
#define KV_NEED_TOOL(available, package)                                                                    \
    do {                                                                                                    \
        if (!(available)) {                                                                                 \
            if (qEnvironmentVariableIsSet("KV_REQUIRE_TEST_TOOLS"))                                         \
                FAIL() << "the Debian package " << package << " is needed to read the export back";        \
            GTEST_SKIP() << "reading the export back needs the Debian package " << package                   \
                         << " (scripts/setup installs it)";                                                 \
        }                                                                                                   \
    } while (false)

namespace exporttest {

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

inline ToolRun runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    ToolRun r;
    if (!p.waitForFinished(120000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

inline bool havePdfTools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

inline bool haveOpenpyxl()
{
    return runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import openpyxl")}).exitCode == 0;
}

// pdfinfo's "Pages:" and "Page size:" (width and height in points) of the first page.
inline int pdfPageCount(const QString &path)
{
    const ToolRun r = runTool(QStringLiteral("pdfinfo"), {path});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption).match(r.out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

inline QSizeF pdfPageSize(const QString &path)
{
    const ToolRun r = runTool(QStringLiteral("pdfinfo"), {path});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Page size:\\s+([\\d.]+) x ([\\d.]+) pts"), QRegularExpression::MultilineOption).match(r.out);
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

// One page's text as pdftotext -layout lays it out.
inline QString pdfPageText(const QString &path, int page)
{
    return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                                                 QStringLiteral("-l"), QString::number(page), path, QStringLiteral("-")})
        .out;
}

// Whether the page's text holds the words, however pdftotext spaced them (it drops the blanks
// between Chinese characters and the digits beside them, and pads columns with many).
inline bool holds(const QString &pageText, const QString &words)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return QString(pageText).remove(blanks).contains(QString(words).remove(blanks));
}

// How often the text stands as a cell of its own: between blanks, not inside a longer value (a
// waybill number inside the sub-waybill list ";668801000002-1;", a sum inside another number).
inline int cellCount(const QString &pageText, const QString &cell)
{
    const QRegularExpression whole(QStringLiteral("(^|\\s)%1(?=\\s|$)").arg(QRegularExpression::escape(cell)));
    int n = 0;
    for (auto it = whole.globalMatch(pageText); it.hasNext(); it.next())
        ++n;
    return n;
}

// The workbook as read_workbook.py reports it: {"sheet", "freeze", "rows": [[cell...]...],
// "widths": [characters...]}, each cell null, {"text"}, {"number"} or {"date", "format"}.
inline QJsonObject readWorkbook(const QString &path)
{
    const ToolRun r = runTool(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral(KV_SOURCE_DIR "/tests/host/gridexport/read_workbook.py"), path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

} // namespace exporttest
