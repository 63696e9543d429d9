/*
 * Pins the exact SQL text of two statements over TAB_BIG_GOODS that keep only records with no
 * tab_balance_detail row of balance type 大货费 for the same bill and site. The summary counts and
 * sums per sending or dispatch site, and the detail lists one site's records. Expected texts are
 * assembled from the shared fragments below, so each case shows which pieces the side and the mode
 * pick.
 */
#include <QDateTime>
#include <gtest/gtest.h>

#include "queries/NotAdvanceQuerySql.h"
#include "support/QtPrinters.h"

using namespace kv;

namespace {

// The statements as the application server knows them, fragment for fragment.
const char *kSendHead =
    " Select /*+index(a,TAB_BIG_GOODS_I)*/  a.send_site,count(a.bill_code)as ps,sum(a.weight)as weight,sum(a.piece_number)as piece_number,  "
    "sum(a.dispatch_fee)as dispatch_fee,sum(a.big_goods_fee)as big_goods_fee,  sum(a.send_poundage)as send_poundage,"
    "sum(a.dispatch_poundage)as dispatch_poundage,  sum(a.center_accept_fee)as center_accept_fee  from TAB_BIG_GOODS a  where 1 = 1  and  ";
// Differs from the sending head only in the site column selected.
const char *kDispHead =
    " Select /*+index(a,TAB_BIG_GOODS_I)*/  a.dispatch_site,count(a.bill_code)as ps,sum(a.weight)as weight,sum(a.piece_number)as piece_number,  "
    "sum(a.dispatch_fee)as dispatch_fee,sum(a.big_goods_fee)as big_goods_fee,  sum(a.send_poundage)as send_poundage,"
    "sum(a.dispatch_poundage)as dispatch_poundage,  sum(a.center_accept_fee)as center_accept_fee  from TAB_BIG_GOODS a  where 1 = 1  and  ";
const char *kDates =
    "a.SEND_DATE  between to_date('2024-03-01 00:00:00','yyyy-mm-dd hh24:mi:ss') and to_date('2024-05-20 23:59:59','yyyy-mm-dd hh24:mi:ss')";
const char *kBills = "a.bill_code in ('B2','B1')";
// Opens the not-exists subquery; its two closing brackets come with the balance-type fragment that
// follows the link.
const char *kNotBooked = " and (not exists (select /*+index(t,TAB_BALANCE_DETAIL_I)*/ 1 from tab_balance_detail t ";
// The link ties the balance row to the site on the side being queried, here the sending site.
const char *kSendLink = " where t.bill_code = a.bill_code and t.site_name = a.send_site ";
const char *kDispLink = " where t.bill_code = a.bill_code and t.site_name = a.dispatch_site ";

// A range from 1 March to 20 May 23:59:59, matched against SEND_DATE to the second.
PrepaidCriteria byDates()
{
    PrepaidCriteria c;
    c.start = QDateTime(QDate(2024, 3, 1), QTime(0, 0, 0));
    c.end = QDateTime(QDate(2024, 5, 20), QTime(23, 59, 59));
    return c;
}

// The IN list is given ready-quoted; no dates are set, and the expected texts show that none are
// used.
PrepaidCriteria byBills()
{
    PrepaidCriteria c;
    c.byBillCodes = true;
    c.billCodeInList = QStringLiteral("('B2','B1')");
    return c;
}

// The fragments hold Chinese text, so they are read as UTF-8.
QString u(const char *text) { return QString::fromUtf8(text); }

} // namespace

// The side picks the head, the link and the grouping column, while the mode swaps only the dates
// fragment for the bill list.
TEST(NotAdvanceSql, SummaryTextsForBothSitesAndBothModes)
{
    const struct {
        const char *name;
        PrepaidSide side;
        PrepaidCriteria criteria;
        QString expected;
    } cases[] = {
        {"sending, dates", PrepaidSide::Send, byDates(),
         u(kSendHead) + u(kDates) + u(kNotBooked) + u(kSendLink) + u(" and t.balance_type = '大货费'))") +
             u(" group by a.send_site order by a.send_site ")},
        {"sending, waybills", PrepaidSide::Send, byBills(),
         u(kSendHead) + u(kBills) + u(kNotBooked) + u(kSendLink) + u(" and t.balance_type = '大货费'))") +
             u(" group by a.send_site order by a.send_site ")},
        {"dispatch, dates", PrepaidSide::Dispatch, byDates(),
         u(kDispHead) + u(kDates) + u(kNotBooked) + u(kDispLink) + u(" and t.balance_type = '大货费'))") +
             u(" group by a.dispatch_site order by a.dispatch_site ")},
        {"dispatch, waybills", PrepaidSide::Dispatch, byBills(),
         u(kDispHead) + u(kBills) + u(kNotBooked) + u(kDispLink) + u(" and t.balance_type = '大货费'))") +
             u(" group by a.dispatch_site order by a.dispatch_site ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(notAdvanceSummarySql(c.side, c.criteria), c.expected);
    }
}

TEST(NotAdvanceSql, DetailTextsQuoteTheSiteAndAskForRecordsWithoutOne)
{
    const QString detailHead = u(" Select /*+index(a,TAB_BIG_GOODS_I)*/ a.* from TAB_BIG_GOODS a  where 1 = 1  and  ");
    // The site condition goes between the mode fragment and the subquery, and rows are ordered by
    // send date and then by waybill.
    const QString tail = u("  and t.balance_type = '大货费')) order by a.SEND_DATE,a.BILL_CODE ");
    const struct {
        const char *name;
        PrepaidSide side;
        PrepaidCriteria criteria;
        // A QVariant, so that a null site can be told apart from any text and turned into an
        // is-null condition.
        QVariant site;
        QString expected;
    } cases[] = {
        {"sending, dates", PrepaidSide::Send, byDates(), u("上海浦东网点"),
         detailHead + u(kDates) + u(" and a.send_site='上海浦东网点'") + u(kNotBooked) + u(kSendLink) + tail},
        {"sending, waybills, apostrophe", PrepaidSide::Send, byBills(), u("O'Hare网点"),
         detailHead + u(kBills) + u(" and a.send_site='O''Hare网点'") + u(kNotBooked) + u(kSendLink) + tail},
        {"dispatch, dates", PrepaidSide::Dispatch, byDates(), u("北京朝阳网点"),
         detailHead + u(kDates) + u(" and a.dispatch_site='北京朝阳网点'") + u(kNotBooked) + u(kDispLink) + tail},
        {"dispatch, no site", PrepaidSide::Dispatch, byBills(), QVariant(),
         detailHead + u(kBills) + u(" and a.dispatch_site is null") + u(kNotBooked) + u(kDispLink) + tail},
        {"sending, injected text", PrepaidSide::Send, byDates(), u("x' or '1'='1"),
         detailHead + u(kDates) + u(" and a.send_site='x'' or ''1''=''1'") + u(kNotBooked) + u(kSendLink) + tail},
    };
    // Text that would end the quote early has each apostrophe doubled, so it stays one literal.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(notAdvanceDetailSql(c.side, c.criteria, c.site), c.expected);
    }
}
