/*
 * Checks, as whole strings, the SQL that centerEditQuery and accountingQueries build from a
 * CenterCriteria, so any change of spacing or hint breaks a test. The helpers give the two search
 * modes: dates() a one-day send-date range with optional sending and dispatch sites, bills() a
 * ready-made bill-code IN list. Date searches carry the TAB_BIG_GOODS_I index hint and bill-code
 * searches TAB_BIG_GOODS_P, and typed text reaches the SQL with each apostrophe doubled.
 * Accounting yields two texts from one criteria: a main list of waybills that have a signature and
 * no posting mark, and a sign list joined to TAB_SIGN.
 */
#include <gtest/gtest.h>

#include "center/CenterSql.h"
#include "support/QtPrinters.h"
#include "support/TestHost.h"

using namespace kvtest;

namespace {

// Spans one whole day, from midnight to 23:59:59; an empty site leaves its condition out of the
// SQL, as the "dates only" case shows.
kv::CenterCriteria dates(const QString &sendSite = {}, const QString &dispatchSite = {})
{
    kv::CenterCriteria c;
    c.start = QDateTime(QDate(2024, 5, 18), QTime(0, 0, 0));
    c.end = QDateTime(QDate(2024, 5, 18), QTime(23, 59, 59));
    c.sendSite = sendSite;
    c.dispatchSite = dispatchSite;
    return c;
}

// The list is finished SQL text, parentheses and quotes included, and is pasted into the query as
// given, so its order is kept.
kv::CenterCriteria bills(const QString &inList)
{
    kv::CenterCriteria c;
    c.byBillCodes = true;
    c.billCodeInList = inList;
    return c;
}

// Expected text for the day that dates() builds; both ends are inclusive under between.
const QString kRange = QStringLiteral("to_date('2024-05-18 00:00:00','yyyy-mm-dd hh24:mi:ss') and "
                                      "to_date('2024-05-18 23:59:59','yyyy-mm-dd hh24:mi:ss')");
// The sign list comes in signature order, so the first row of a waybill is its earliest signature.
const QString kEarliestSignatureFirst =
    QStringLiteral(" order by case when b.SIGN_DATE is null then 1 else 0 end, b.SIGN_DATE");

} // namespace

TEST(CenterSql, EditQueryByDatesSitesOrWaybills)
{
    const struct {
        const char *name;
        kv::CenterCriteria criteria;
        QString sql;
    } cases[] = {
        {"dates only", dates(),
         QStringLiteral("Select /*+index(a,TAB_BIG_GOODS_I)*/a.* from TAB_BIG_GOODS a where 1=1 and a.SEND_DATE between ") + kRange},
        {"both sites", dates(QStringLiteral("上海浦东网点"), QStringLiteral("北京朝阳网点")),
         QStringLiteral("Select /*+index(a,TAB_BIG_GOODS_I)*/a.* from TAB_BIG_GOODS a where 1=1 and a.SEND_DATE between ") + kRange +
             QStringLiteral(" and a.SEND_SITE='上海浦东网点' and a.DISPATCH_SITE='北京朝阳网点'")},
        {"typed apostrophe stays inside its literal", dates(QStringLiteral("x' or '1'='1")),
         QStringLiteral("Select /*+index(a,TAB_BIG_GOODS_I)*/a.* from TAB_BIG_GOODS a where 1=1 and a.SEND_DATE between ") + kRange +
             QStringLiteral(" and a.SEND_SITE='x'' or ''1''=''1'")},
        {"waybills", bills(QStringLiteral("('2','1')")),
         QStringLiteral(" Select /*+index(a,TAB_BIG_GOODS_P)*/a.* from TAB_BIG_GOODS a where 1=1 and a.bill_code in ('2','1')")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kv::centerEditQuery(c.criteria), c.sql);
    }
}

// The main query leaves BL_RECORD_AUDITOR unqualified, but the sign query joins TAB_SIGN and
// writes a.BL_RECORD_AUDITOR; the finance center's apostrophe comes out doubled in both
// finance-center columns.
TEST(CenterSql, AccountingQueriesRestrictTheMainListAndQualifyThePostingMarkOfTheJoin)
{
    const QString tail = QStringLiteral(
        " and exists (select /*+index(b,TAB_SIGN_I1)*/ 1 from TAB_SIGN b where a.bill_code=b.bill_code) and "
        "nvl(BL_RECORD_AUDITOR,0)=0 and (a.send_finance_center='O''Neil财务中心' or "
        "a.dispatch_finance_center='O''Neil财务中心')");
    const kv::AccountingQueries byDate =
        kv::accountingQueries(dates(QString(), QStringLiteral("北京朝阳网点")), QStringLiteral("O'Neil财务中心"));
    const QString range = QStringLiteral(" and  a.SEND_DATE  between ") + kRange + QStringLiteral(" and a.DISPATCH_SITE='北京朝阳网点'");
    EXPECT_EQ(byDate.main, QStringLiteral(" Select /*+index(a,TAB_BIG_GOODS_I)*/a.* from TAB_BIG_GOODS a where 1=1") + range + tail);
    EXPECT_EQ(byDate.sign, QStringLiteral(" Select /*+index(a,TAB_BIG_GOODS_I)*/a.*,b.RECORD_SITE as SRECORD_SITE from "
                                          "TAB_BIG_GOODS a  left join TAB_SIGN b on a.bill_code=b.bill_code where 1=1") +
                               range + QStringLiteral(" and nvl(a.BL_RECORD_AUDITOR,0)=0") + kEarliestSignatureFirst);

    const kv::AccountingQueries byBill = kv::accountingQueries(bills(QStringLiteral("('7')")), QStringLiteral("上海财务中心"));
    // Only the start is compared here: the bill-code list takes the place of the date range and
    // sites, and the index hint switches to TAB_BIG_GOODS_P.
    EXPECT_TRUE(byBill.main.startsWith(QStringLiteral(
        " Select /*+index(a,TAB_BIG_GOODS_P)*/a.* from TAB_BIG_GOODS a where 1=1 and  a.bill_code in ('7') and exists")));
    EXPECT_EQ(byBill.sign, QStringLiteral(" Select /*+index(a,TAB_BIG_GOODS_P)*/a.*,b.RECORD_SITE  as SRECORD_SITE from "
                                          "TAB_BIG_GOODS a  left join TAB_SIGN b on a.bill_code=b.bill_code where 1=1 and  "
                                          "a.bill_code in ('7') and nvl(a.BL_RECORD_AUDITOR,0)=0") +
                               kEarliestSignatureFirst);
}
