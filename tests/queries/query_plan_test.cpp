/*
 * Runs SQLite's explain query plan over the statements that the not-yet-prepaid and
 * goods-in-dispatch builders produce, against the real server schema. Each statement is built from
 * fixed date, waybill or site criteria. Every plan step is rejected if it scans one of the three
 * record tables from end to end, and the whole plan must contain the index lookup named for that
 * statement. Where a statement uses the balance detail table, the plan must also probe it by a
 * covering index. Set KV_PRINT_PLANS to print every plan.
 */
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <iostream>

#include "queries/DispGoodsQuerySql.h"
#include "queries/NotAdvanceQuerySql.h"
#include "server/SqliteServer.h"
#include "support/QtPrinters.h"

using namespace kv;

namespace {

// The plan the embedded server makes for a statement of the dialect, one line per step.
QStringList planOf(SqliteServer &server, const QString &sql)
{
    QStringList lines;
    // The statement runs with the prefix, so its rows are plan steps rather than data.
    const ResultSet rs = server.open(QStringLiteral("explain query plan ") + sql);
    // Of the columns explain query plan returns, only the readable step text in detail is kept.
    const int detail = indexOfField(rs.fields, QStringLiteral("detail"));
    for (const Row &r : rs.rows)
        lines << r.value(detail).toString();
    return lines;
}

// A step that reads a table of records or scans from end to end.
bool fullScanOfBigTable(const QString &step)
{
    // Anchored at the start of the step. The \b stops a longer name such as TAB_SCAN_DISP_HIST
    // from matching TAB_SCAN_DISP.
    static const QRegularExpression scan(QStringLiteral("^SCAN TABLE (TAB_BIG_GOODS|TAB_SCAN_DISP|TAB_BALANCE_DETAIL)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    // A scan through a covering index reads only the index, so it is not counted as reading the
    // table.
    return scan.match(step).hasMatch() && !step.contains(QStringLiteral("COVERING INDEX"), Qt::CaseInsensitive);
}

} // namespace

// Every statement of the not-yet-prepaid and the goods-in-dispatch windows is answered through
// the indexes the hints name (or the primary key), never by reading a whole table of records.
TEST(QueryPlans, PrepaidAndDispatchQueriesReadNoWholeTableOfRecordsOrScans)
{
    SqliteServer server;
    server.executeScriptFile(QStringLiteral(KV_SOURCE_DIR "/host/schema/server_schema.sql"));

    PrepaidCriteria dates;
    dates.start = QDateTime(QDate(2024, 5, 1), QTime(0, 0));
    dates.end = QDateTime(QDate(2024, 5, 20), QTime(23, 59, 59));
    PrepaidCriteria bills;
    bills.byBillCodes = true;
    // The builders take the in-list already in parentheses and quoted.
    bills.billCodeInList = QStringLiteral("('668800000011','668800001384')");
    DispGoodsDateCriteria disp;
    disp.start = QDateTime(QDate(2024, 5, 18), QTime(0, 0));
    disp.end = QDateTime(QDate(2024, 5, 20), QTime(23, 59, 59));
    disp.scanSite = QStringLiteral("上海浦东新区");
    // A copy with both site filters added, to show that the extra conditions keep the same access
    // path.
    DispGoodsDateCriteria dispFiltered = disp;
    dispFiltered.sendSite = QStringLiteral("杭州西湖区");
    dispFiltered.underlingSite = QStringLiteral("上海浦东新区张江");

    // The step each statement must take to find its first rows.
    const char *byDate = "TAB_BIG_GOODS AS a USING INDEX TAB_BIG_GOODS_I (SEND_DATE>? AND SEND_DATE<?)";
    const char *byBill = "TAB_BIG_GOODS AS a USING INDEX TAB_BIG_GOODS_P (BILL_CODE=?)";
    const char *scansBySite = "tab_scan_disp AS a USING INDEX TAB_SCAN_DISP_I3 (SCAN_SITE=? AND SCAN_DATE>? AND SCAN_DATE<?)";
    const char *scansByBill = "tab_scan_disp AS a USING INDEX TAB_SCAN_DISP_I4 (BILL_CODE=? AND SCAN_SITE=?)";
    const struct {
        const char *name;
        QString sql;
        const char *firstStep;
    } statements[] = {
        {"sending totals, dates", notAdvanceSummarySql(PrepaidSide::Send, dates), byDate},
        {"sending totals, waybills", notAdvanceSummarySql(PrepaidSide::Send, bills), byBill},
        {"dispatch totals, dates", notAdvanceSummarySql(PrepaidSide::Dispatch, dates), byDate},
        {"dispatch totals, waybills", notAdvanceSummarySql(PrepaidSide::Dispatch, bills), byBill},
        {"sending detail, dates", notAdvanceDetailSql(PrepaidSide::Send, dates, QStringLiteral("上海浦东新区")), byDate},
        {"sending detail, waybills", notAdvanceDetailSql(PrepaidSide::Send, bills, QStringLiteral("上海浦东新区")), byBill},
        {"dispatch detail, dates", notAdvanceDetailSql(PrepaidSide::Dispatch, dates, QStringLiteral("上海浦东新区")), byDate},
        {"dispatch detail, waybills, no site", notAdvanceDetailSql(PrepaidSide::Dispatch, bills, QVariant()), byBill},
        {"in dispatch, waybills", dispGoodsByBillCodesSql(bills.billCodeInList, QStringLiteral("上海浦东新区")), scansByBill},
        {"in dispatch, dates", dispGoodsByDateSql(disp), scansBySite},
        {"in dispatch, dates and sites", dispGoodsByDateSql(dispFiltered), scansBySite},
    };
    // Read once, so plans are printed only on request and the test output stays short.
    const bool print = qEnvironmentVariableIsSet("KV_PRINT_PLANS");
    for (const auto &s : statements) {
        SCOPED_TRACE(s.name);
        const QStringList plan = planOf(server, s.sql);
        // An empty plan would let every later check pass vacuously.
        ASSERT_FALSE(plan.isEmpty());
        if (print)
            std::cout << "== " << s.name << "\n   " << plan.join(QStringLiteral("\n   ")).toStdString() << "\n";
        for (const QString &step : plan)
            EXPECT_FALSE(fullScanOfBigTable(step)) << step.toStdString();
        // Looked for in the joined plan, so the step may sit at any depth of the nesting.
        EXPECT_TRUE(plan.join(QLatin1Char('\n')).contains(QString::fromLatin1(s.firstStep)))
            << plan.join(QLatin1Char('\n')).toStdString();
        // The not-booked test looks up one balance row by waybill, site and type.
        if (s.sql.contains(QStringLiteral("tab_balance_detail"))) {
            // Waybill, site and type are all bound in the index, so each not-booked test is one
            // index probe.
            EXPECT_TRUE(plan.join(QLatin1Char('\n')).contains(QStringLiteral(
                "tab_balance_detail AS t USING COVERING INDEX TAB_BALANCE_DETAIL_I (BILL_CODE=? AND SITE_NAME=? AND BALANCE_TYPE=?)")));
        }
    }
}
