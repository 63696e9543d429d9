// The texts the three query windows send, held against the fragments the server side expects.
#include <gtest/gtest.h>

#include "queries/QuerySql.h"
#include "support/QtPrinters.h"

using namespace kv;

namespace {

// One full day, the range every date case expects in kDates.
const QDateTime kStart(QDate(2024, 5, 20), QTime(0, 0, 0));
const QDateTime kEnd(QDate(2024, 5, 20), QTime(23, 59, 59));
// Compared exactly, so the double spaces around a.SEND_DATE are part of the text the server side
// expects.
const QString kDates = QStringLiteral(" and  a.SEND_DATE  between to_date('2024-05-20 00:00:00','yyyy-mm-dd hh24:mi:ss')"
                                      " and to_date('2024-05-20 23:59:59','yyyy-mm-dd hh24:mi:ss')");
// Two codes in descending order, passed through as given.
const QString kInList = QStringLiteral("('880000000002','880000000001')");

// The sending side's courier sub-select, limited to one scan at the latest time.
const QString kSendingBase = QStringLiteral(
    " Select  /*+index(a,TAB_BIG_GOODS_I)*/a.*,  (select /*+index(b,TAB_SCAN_REC_I)*/ b.dispatch_or_send_man  from "
    "TAB_SCAN_REC b   where b.bill_code = a.bill_code  and b.scan_date = (select /*+index(b,TAB_SCAN_REC_I)*/ "
    "max(c.scan_date)  from TAB_SCAN_REC c where c.bill_code = a.bill_code) and rownum=1) as dispatch_or_send_man  "
    "from TAB_BIG_GOODS a where 1=1");
// Unlike the sending base, this one ends with a space, so each condition after it starts with two
// spaces.
const QString kDispatchBase = QStringLiteral(
    " Select /*+index(a,TAB_BIG_GOODS_I)*/a.*,  (select /*+index(b,TAB_SCAN_DISP_I)*/ b.dispatch_or_send_man  from "
    "tab_scan_disp b   where b.bill_code = a.bill_code  and b.scan_date = (select /*+index(b,TAB_SCAN_DISP_I)*/ "
    "max(c.scan_date)  from tab_scan_disp c where c.bill_code = a.bill_code) and rownum=1) as dispatch_or_send_man  "
    "from TAB_BIG_GOODS a where 1=1 ");
// Shared by the dispatch and center windows in waybill mode: no courier sub-select, and the
// primary-key hint.
const QString kByBills = QStringLiteral(" Select /*+index(a,TAB_BIG_GOODS_P)*/a.* from TAB_BIG_GOODS a where 1=1");
const QString kCenterBase = QStringLiteral(" Select /*+index(a,TAB_BIG_GOODS_I)*/a.* from TAB_BIG_GOODS a where 1=1");

// No in-list, so the date pair decides the rows.
QueryMode byDates() { return QueryMode{std::nullopt, {kStart, kEnd}}; }
// An in-list with empty dates; the builders then ignore any date condition.
QueryMode byBills() { return QueryMode{kInList, {}}; }

// One case: a label for the failure message, the built text and the text it must equal.
struct SqlCase {
    const char *name;
    QString sql;
    QString expected;
};

// Converts UTF-8 literals so the cases can be written as plain strings.
SendingSideQuery sending(QueryMode m, const char *type, const char *site)
{
    return {m, QString::fromUtf8(type), QString::fromUtf8(site)};
}

// The sending-site and underling-site boxes default to empty, which adds no condition.
DispatchSideQuery dispatching(QueryMode m, const char *type, const char *site, const char *sendBox = "",
                              const char *underlingBox = "")
{
    return {m, QString::fromUtf8(type), QString::fromUtf8(site), QString::fromUtf8(sendBox),
            QString::fromUtf8(underlingBox)};
}

// Both site boxes default to empty, as in dispatching().
CenterQuery center(QueryMode m, const char *fc, const char *sendBox = "", const char *dispatchBox = "")
{
    return {m, QString::fromUtf8(fc), QString::fromUtf8(sendBox), QString::fromUtf8(dispatchBox)};
}

} // namespace

TEST(QuerySql, TextsOfEveryWindowAndMode)
{
    // Appended after every other condition in each center case, in every mode.
    const QString fcCondition = QStringLiteral(" and (a.send_finance_center='上海财务中心' or a.dispatch_finance_center='上海财务中心')");
    // A type containing the second-level marker, as in both 二级网点 and 特约二级点, restricts
    // REGISTER_SITE, while any other type, the empty one included, restricts SEND_SITE. Dispatch
    // by waybills drops the login site and both boxes. Dispatch by dates puts the sending box,
    // then the underling box, then its own site condition.
    const std::vector<SqlCase> cases{
        // sending side
        {"sending, dates, first level", sendingSideSql(sending(byDates(), "一级网点", "上海浦东网点")),
         kSendingBase + kDates + QStringLiteral(" and SEND_SITE='上海浦东网点'")},
        {"sending, bills, first level", sendingSideSql(sending(byBills(), "一级网点", "上海浦东网点")),
         kSendingBase + QStringLiteral(" and  a.bill_code in ") + kInList + QStringLiteral(" and SEND_SITE='上海浦东网点'")},
        {"sending, dates, second level", sendingSideSql(sending(byDates(), "二级网点", "浦东川沙网点")),
         kSendingBase + kDates + QStringLiteral(" and REGISTER_SITE='浦东川沙网点'")},
        {"sending, bills, '二级' inside the type", sendingSideSql(sending(byBills(), "特约二级点", "浦东川沙网点")),
         kSendingBase + QStringLiteral(" and  a.bill_code in ") + kInList + QStringLiteral(" and REGISTER_SITE='浦东川沙网点'")},
        {"sending, empty type", sendingSideSql(sending(byDates(), "", "上海浦东网点")),
         kSendingBase + kDates + QStringLiteral(" and SEND_SITE='上海浦东网点'")},
        {"sending, site with an apostrophe", sendingSideSql(sending(byDates(), "一级网点", "O'Hare站")),
         kSendingBase + kDates + QStringLiteral(" and SEND_SITE='O''Hare站'")},
        // dispatch side
        {"dispatch, bills: no restriction", dispatchSideSql(dispatching(byBills(), "二级网点", "浦东川沙网点", "北京朝阳网点", "x")),
         kByBills + QStringLiteral(" and a.bill_code in ") + kInList},
        {"dispatch, dates, first level", dispatchSideSql(dispatching(byDates(), "一级网点", "上海浦东网点")),
         kDispatchBase + kDates + QStringLiteral(" and a.DISPATCH_SITE='上海浦东网点'")},
        {"dispatch, dates, second level", dispatchSideSql(dispatching(byDates(), "二级网点", "浦东川沙网点")),
         kDispatchBase + kDates + QStringLiteral(" and a.DISPATCH_UNDERLING_SITE='浦东川沙网点'")},
        {"dispatch, dates, both boxes", dispatchSideSql(dispatching(byDates(), "一级网点", "上海浦东网点", "北京朝阳网点", "浦东川沙网点")),
         kDispatchBase + kDates + QStringLiteral(" and SEND_SITE='北京朝阳网点' and  a.DISPATCH_UNDERLING_SITE='浦东川沙网点'"
                                                 " and a.DISPATCH_SITE='上海浦东网点'")},
        {"dispatch, boxes with apostrophes", dispatchSideSql(dispatching(byDates(), "一级网点", "A'B", "C'D", "E'F")),
         kDispatchBase + kDates + QStringLiteral(" and SEND_SITE='C''D' and  a.DISPATCH_UNDERLING_SITE='E''F'"
                                                 " and a.DISPATCH_SITE='A''B'")},
        // center
        {"center, dates", centerQuerySql(center(byDates(), "上海财务中心")), kCenterBase + kDates + fcCondition},
        {"center, bills: boxes ignored", centerQuerySql(center(byBills(), "上海财务中心", "北京朝阳网点", "杭州西湖网点")),
         kByBills + QStringLiteral(" and  a.bill_code in ") + kInList + fcCondition},
        {"center, dates and both boxes", centerQuerySql(center(byDates(), "上海财务中心", "北京朝阳网点", "杭州西湖网点")),
         kCenterBase + kDates + QStringLiteral(" and a.SEND_SITE='北京朝阳网点' and a.DISPATCH_SITE='杭州西湖网点'") + fcCondition},
        {"center, apostrophes", centerQuerySql(center(byDates(), "X'财务", "S'1", "D'2")),
         kCenterBase + kDates + QStringLiteral(" and a.SEND_SITE='S''1' and a.DISPATCH_SITE='D''2'") +
             QStringLiteral(" and (a.send_finance_center='X''财务' or a.dispatch_finance_center='X''财务')")},
    };
    // Each text is compared whole, with the case label as the failure message.
    for (const SqlCase &c : cases)
        EXPECT_EQ(c.sql, c.expected) << c.name;
}

TEST(QuerySql, DatesGoInTheMaskFormWhateverTheirSpec)
{
    // Milliseconds are dropped and a UTC value is not shifted: the text is the value's own.
    const QDateTime withMs(QDate(2024, 1, 2), QTime(3, 4, 5, 678));
    // The 678 milliseconds are dropped, not rounded up to 06.
    EXPECT_EQ(toDateMaskText(withMs), QStringLiteral("2024-01-02 03:04:05"));
    // 2 January plus 32 days is 3 February, and both bounds keep the same clock time.
    EXPECT_EQ(sendDateCondition({withMs, withMs.addDays(32)}),
              QStringLiteral(" and  a.SEND_DATE  between to_date('2024-01-02 03:04:05','yyyy-mm-dd hh24:mi:ss')"
                             " and to_date('2024-02-03 03:04:05','yyyy-mm-dd hh24:mi:ss')"));
}
