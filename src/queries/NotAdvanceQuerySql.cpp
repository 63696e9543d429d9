/*
 * Builds the not-yet-prepaid statements over TAB_BIG_GOODS: per-site totals and the records behind
 * one totals row. Each statement is a fixed head, the selection by waybills or sending dates, a
 * "not exists" test against tab_balance_detail linked on the chosen side's site, and a fixed
 * grouping or order. Detail queries reuse the summary's criteria so the drill-down sees the same
 * records. A summary by sending site over dates reads "... where 1 = 1  and  a.SEND_DATE  between
 * to_date('start',mask) and to_date('end',mask) and (not exists (... t.site_name = a.send_site
 * and t.balance_type = '大货费')) group by a.send_site ...".
 */
#include "queries/NotAdvanceQuerySql.h"

#include <limits>

#include "services/DateServices.h"
#include "util/DateText.h"
#include "util/SqlText.h"

namespace kv {

namespace {

// The texts the application server expects, kept exactly as its other clients send them
// (double blanks included), so the statements share the server's cached plans.
const QString kSendSummaryHead = QStringLiteral(
    " Select /*+index(a,TAB_BIG_GOODS_I)*/  a.send_site,count(a.bill_code)as ps,sum(a.weight)as weight,"
    "sum(a.piece_number)as piece_number,  sum(a.dispatch_fee)as dispatch_fee,sum(a.big_goods_fee)as big_goods_fee,  "
    "sum(a.send_poundage)as send_poundage,sum(a.dispatch_poundage)as dispatch_poundage,  "
    "sum(a.center_accept_fee)as center_accept_fee  from TAB_BIG_GOODS a  where 1 = 1  and  ");
// Matches the sending-side head column for column except that the first column and grouping key is
// the dispatch site.
const QString kDispSummaryHead = QStringLiteral(
    " Select /*+index(a,TAB_BIG_GOODS_I)*/  a.dispatch_site,count(a.bill_code)as ps,sum(a.weight)as weight,"
    "sum(a.piece_number)as piece_number,  sum(a.dispatch_fee)as dispatch_fee,sum(a.big_goods_fee)as big_goods_fee,  "
    "sum(a.send_poundage)as send_poundage,sum(a.dispatch_poundage)as dispatch_poundage,  "
    "sum(a.center_accept_fee)as center_accept_fee  from TAB_BIG_GOODS a  where 1 = 1  and  ");
const QString kDetailHead =
    QStringLiteral(" Select /*+index(a,TAB_BIG_GOODS_I)*/ a.* from TAB_BIG_GOODS a  where 1 = 1  and  ");
const QString kByDate = QStringLiteral("a.SEND_DATE  between to_date('");
const QString kByBillCode = QStringLiteral("a.bill_code in ");
const QString kDateMask = QStringLiteral("','yyyy-mm-dd hh24:mi:ss')");
const QString kAndToDate = QStringLiteral(" and to_date('");
// Opens two parentheses, "(not exists (select", which kSummaryType and kDetailType each close with
// "))".
const QString kNotBooked =
    QStringLiteral(" and (not exists (select /*+index(t,TAB_BALANCE_DETAIL_I)*/ 1 from tab_balance_detail t ");
const QString kSendLink = QStringLiteral(" where t.bill_code = a.bill_code and t.site_name = a.send_site ");
const QString kDispLink = QStringLiteral(" where t.bill_code = a.bill_code and t.site_name = a.dispatch_site ");
const QString kSummaryType = QStringLiteral(" and t.balance_type = '大货费'))");
// Differs from kSummaryType only in its blanks, which keeps the detail text as the server expects
// it.
const QString kDetailType = QStringLiteral("  and t.balance_type = '大货费')) ");
const QString kSendGrouping = QStringLiteral(" group by a.send_site order by a.send_site ");
const QString kDispGrouping = QStringLiteral(" group by a.dispatch_site order by a.dispatch_site ");
const QString kDetailOrder = QStringLiteral("order by a.SEND_DATE,a.BILL_CODE ");

// The records' selection: the waybill numbers, or the sending dates between the two times.
QString selection(const PrepaidCriteria &c)
{
    // The IN list goes in unquoted, so it must already be "('A','B')" with each number quoted.
    if (c.byBillCodes)
        return kByBillCode + c.billCodeInList;
    return kByDate + formatDateTime(c.start) + kDateMask + kAndToDate + formatDateTime(c.end) + kDateMask;
}

// Returns a reference to one of the two file-level texts, so no copy is made per call.
const QString &link(PrepaidSide side) { return side == PrepaidSide::Send ? kSendLink : kDispLink; }

} // namespace

QString notAdvanceSummarySql(PrepaidSide side, const PrepaidCriteria &criteria)
{
    const bool send = side == PrepaidSide::Send;
    return (send ? kSendSummaryHead : kDispSummaryHead) + selection(criteria) + kNotBooked + link(side) +
           kSummaryType + (send ? kSendGrouping : kDispGrouping);
}

QString notAdvanceDetailSql(PrepaidSide side, const PrepaidCriteria &criteria, const QVariant &site)
{
    const QString column = side == PrepaidSide::Send ? QStringLiteral("a.send_site") : QStringLiteral("a.dispatch_site");
    // A totals row without a site stands for the records without one; "= null" would find none.
    const QString siteCondition = site.isNull() ? QStringLiteral(" and ") + column + QStringLiteral(" is null")
                                                : QStringLiteral(" and ") + column + QLatin1Char('=') +
                                                      sqlQuote(site.toString());
    // The site condition stands before the "not exists" test, so it binds to the records, not to
    // the balance details.
    return kDetailHead + selection(criteria) + siteCondition + kNotBooked + link(side) + kDetailType + kDetailOrder;
}

bool notAdvanceDatesRefused(const QString &startText, const QString &endText)
{
    // INT_MAX days as the limit leaves the span unbounded; only the texts and their order are
    // checked.
    return CheckDateRange(startText, endText, std::numeric_limits<int>::max(), true);
}

} // namespace kv
