/*
 * Pins the exact SQL text of the dispatch big-goods query: the waybill mode, the date mode with
 * its optional site conditions, and the check for a blank scanning site. The builders are free
 * functions that take a ready-made IN list or a criteria struct, so no window or server is
 * involved.
 */
#include <gtest/gtest.h>

#include "queries/DispGoodsQuerySql.h"
#include "support/QtPrinters.h"

using namespace kv;

TEST(DispGoodsSql, WaybillModeLooksAtTheLoginSiteOnlyAndQuotesIt)
{
    // The IN list arrives already quoted and in brackets, and it is copied unchanged into both
    // inner selects.
    const QString list = QStringLiteral("('B2','B1')");
    EXPECT_EQ(dispGoodsByBillCodesSql(list, QStringLiteral("上海浦东网点")),
              QStringLiteral(" select a.SCAN_DATE,a.dispatch_or_send_man,b.* from (select /*+index(a,TAB_SCAN_DISP_I)*/ a.* "
                             "from tab_scan_disp a  where a.bill_code in ('B2','B1') and a.scan_site = '上海浦东网点') a "
                             " left join (Select /*+index(a,TAB_BIG_GOODS_P)*/ b.* from TAB_BIG_GOODS b "
                             " where 1 = 1  and b.bill_code in ('B2','B1') and nvl(b.BL_RECORD_AUDITOR, 0) = 0) b on a.bill_code =b.bill_code "
                             " where b.bill_code is not null "));
    // An apostrophe in the login site is doubled inside its quotes.
    EXPECT_TRUE(dispGoodsByBillCodesSql(list, QStringLiteral("O'Hare")).contains(QStringLiteral("a.scan_site = 'O''Hare')")));
}

TEST(DispGoodsSql, DateModeAddsTheSiteConditionsThatAreGivenAndOrdersBySenderAndWaybill)
{
    const QString head = QStringLiteral(
        " select /*+index(a,TAB_SCAN_DISP_I3)*/a.SCAN_DATE,a.dispatch_or_send_man,b.* from tab_scan_disp a  left join TAB_BIG_GOODS b "
        "on a.bill_code=b.bill_code where a.scan_date between  to_date('2024-03-01 00:00:00','yyyy-mm-dd hh24:mi:ss') and "
        " to_date('2024-03-04 00:00:00','yyyy-mm-dd hh24:mi:ss')");
    // Only records whose posted flag is zero or null are kept, and the not-null check after the
    // left join drops scans that have no record.
    const QString tail =
        QStringLiteral(" and b.bill_code is not null and nvl(b.BL_RECORD_AUDITOR, 0) = 0 order by b.send_site,b.BILL_CODE ");
    const struct {
        const char *name;
        const char *scan, *send, *underling;
        QString conditions;
    } cases[] = {
        {"scanning site alone", "上海浦东网点", "", "", QStringLiteral(" and a.scan_site='上海浦东网点'")},
        {"blanks are kept", " 上海浦东网点 ", "", "", QStringLiteral(" and a.scan_site=' 上海浦东网点 '")},
        {"sending site", "上海浦东网点", "北京朝阳网点", "",
         QStringLiteral(" and a.scan_site='上海浦东网点' and b.SEND_SITE='北京朝阳网点'")},
        {"all three, apostrophes doubled", "O'A", "O'B", "O'C",
         QStringLiteral(" and a.scan_site='O''A' and b.SEND_SITE='O''B' and  b.DISPATCH_UNDERLING_SITE='O''C'")},
        {"subordinate site alone", "上海浦东网点", "", "浦东川沙网点",
         QStringLiteral(" and a.scan_site='上海浦东网点' and  b.DISPATCH_UNDERLING_SITE='浦东川沙网点'")},
    };
    // Conditions are added in the order scan, send, subordinate, each only when its text is
    // non-empty and with blanks kept; the subordinate condition starts with two spaces.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DispGoodsDateCriteria criteria;
        criteria.start = QDateTime(QDate(2024, 3, 1), QTime(0, 0));
        criteria.end = QDateTime(QDate(2024, 3, 4), QTime(0, 0));
        criteria.scanSite = QString::fromUtf8(c.scan);
        criteria.sendSite = QString::fromUtf8(c.send);
        criteria.underlingSite = QString::fromUtf8(c.underling);
        EXPECT_EQ(dispGoodsByDateSql(criteria), head + c.conditions + tail);
    }
}

TEST(DispGoodsSql, AScanningSiteOfBlanksOnlyIsMissing)
{
    // Blanks of any kind, tabs and line ends included, count as missing; text with blanks around
    // it does not.
    for (const char *text : {"", " ", "  \t ", "\r\n"})
        EXPECT_TRUE(dispGoodsScanSiteMissing(QString::fromUtf8(text))) << text;
    for (const char *text : {"上海浦东网点", " 上海浦东网点 ", "x"})
        EXPECT_FALSE(dispGoodsScanSiteMissing(QString::fromUtf8(text))) << text;
}
