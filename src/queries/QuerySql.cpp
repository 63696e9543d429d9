/*
 * Builds the SQL texts of the three big-goods queries by appending condition fragments to fixed
 * base selects. Each builder starts from one base select and then adds either the waybill IN list
 * or the send-date condition, depending on the query mode. It then adds site or finance-center
 * conditions whose values are quoted by sqlQuote. The shared date condition writes both bounds
 * through toDateMaskText so the text matches kToDateMask. Each builder returns a plain string and
 * leaves running it to the caller.
 */
#include "queries/QuerySql.h"
#include "services/SiteLevel.h"

#include "util/SqlText.h"

namespace kv {

namespace QuerySql {

// The courier of the bill's latest pick-up scan. Two scans may share the latest time; the
// sub-select takes one of them, as the dispatch-side text does, so it never yields two rows.
const char *const kSendingSideSelect =
    " Select  /*+index(a,TAB_BIG_GOODS_I)*/a.*,  (select /*+index(b,TAB_SCAN_REC_I)*/ b.dispatch_or_send_man "
    " from TAB_SCAN_REC b   where b.bill_code = a.bill_code  and b.scan_date = (select "
    "/*+index(b,TAB_SCAN_REC_I)*/ max(c.scan_date)  from TAB_SCAN_REC c where c.bill_code = a.bill_code) and "
    "rownum=1) as dispatch_or_send_man  from TAB_BIG_GOODS a where 1=1";

// Same shape as the sending-side select, but the courier comes from the dispatch scan table. It is
// used only in date mode: waybill-number mode switches to kByBillCodeSelect, so that result has no
// courier column.
const char *const kDispatchSideDateSelect =
    " Select /*+index(a,TAB_BIG_GOODS_I)*/a.*,  (select /*+index(b,TAB_SCAN_DISP_I)*/ b.dispatch_or_send_man "
    " from tab_scan_disp b   where b.bill_code = a.bill_code  and b.scan_date = (select "
    "/*+index(b,TAB_SCAN_DISP_I)*/ max(c.scan_date)  from tab_scan_disp c where c.bill_code = a.bill_code) and "
    "rownum=1) as dispatch_or_send_man  from TAB_BIG_GOODS a where 1=1 ";

// Has no courier sub-select, so the dispatch-side and center waybill-number results carry no
// dispatch_or_send_man column.
const char *const kByBillCodeSelect = " Select /*+index(a,TAB_BIG_GOODS_P)*/a.* from TAB_BIG_GOODS a where 1=1";

// Differs from kByBillCodeSelect only in the index the hint names.
const char *const kCenterDateSelect = " Select /*+index(a,TAB_BIG_GOODS_I)*/a.* from TAB_BIG_GOODS a where 1=1";

} // namespace QuerySql

namespace {

QString text(const char *utf8) { return QString::fromUtf8(utf8); }

} // namespace

QString toDateMaskText(const QDateTime &value)
{
    // The mask's own form, not the workstation's: the server reads it with kToDateMask.
    return value.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString sendDateCondition(const SendDateRange &range)
{
    const QString mask = QStringLiteral("','") + QLatin1String(kToDateMask) + QStringLiteral("')");
    // between includes both bounds, so with the default end of 23:59:59 a record sent in that last
    // second still counts.
    return QStringLiteral(" and  a.SEND_DATE ") + QStringLiteral(" between to_date('") +
           toDateMaskText(range.start) + mask + QStringLiteral(" and to_date('") + toDateMaskText(range.end) + mask;
}

QString sendingSideSql(const SendingSideQuery &q)
{
    QString sql = text(QuerySql::kSendingSideSelect);
    // billInList is pasted as given, so it must already be a parenthesized list; in this mode the
    // date condition is left out entirely.
    if (q.mode.byBills())
        sql += QStringLiteral(" and  a.bill_code in ") + *q.mode.billInList;
    else
        sql += sendDateCondition(q.mode.dates);
    // REGISTER_SITE and SEND_SITE are unqualified; they resolve to table a because the outer
    // select names no other table.
    if (SiteLevel::isSecondLevel(q.loginSiteType))
        sql += QStringLiteral(" and REGISTER_SITE=") + sqlQuote(q.site);
    else
        sql += QStringLiteral(" and SEND_SITE=") + sqlQuote(q.site);
    return sql;
}

// Waybill mode returns early, so none of the site conditions below apply to it and its rows carry
// no courier column.
QString dispatchSideSql(const DispatchSideQuery &q)
{
    if (q.mode.byBills())
        return text(QuerySql::kByBillCodeSelect) + QStringLiteral(" and a.bill_code in ") + *q.mode.billInList;
    QString sql = text(QuerySql::kDispatchSideDateSelect) + sendDateCondition(q.mode.dates);
    // Each box filter is ANDed with the login-site condition below. For a second-level site, a
    // subordinate filter naming another site gives no rows: the result would need
    // a.DISPATCH_UNDERLING_SITE to equal both values.
    if (!q.sendSiteBox.isEmpty())
        sql += QStringLiteral(" and SEND_SITE=") + sqlQuote(q.sendSiteBox);
    if (!q.underlingSiteBox.isEmpty())
        sql += QStringLiteral(" and  a.DISPATCH_UNDERLING_SITE=") + sqlQuote(q.underlingSiteBox);
    if (SiteLevel::isSecondLevel(q.loginSiteType))
        sql += QStringLiteral(" and a.DISPATCH_UNDERLING_SITE=") + sqlQuote(q.site);
    else
        sql += QStringLiteral(" and a.DISPATCH_SITE=") + sqlQuote(q.site);
    return sql;
}

// Unlike the other two builders, the finance-center condition is appended after either mode, so
// listed waybills are also limited to the login center.
QString centerQuerySql(const CenterQuery &q)
{
    QString sql;
    if (q.mode.byBills()) {
        sql = text(QuerySql::kByBillCodeSelect) + QStringLiteral(" and  a.bill_code in ") + *q.mode.billInList;
    } else {
        sql = text(QuerySql::kCenterDateSelect) + sendDateCondition(q.mode.dates);
        if (!q.sendSiteBox.isEmpty())
            sql += QStringLiteral(" and a.SEND_SITE=") + sqlQuote(q.sendSiteBox);
        if (!q.dispatchSiteBox.isEmpty())
            sql += QStringLiteral(" and a.DISPATCH_SITE=") + sqlQuote(q.dispatchSiteBox);
    }
    // Quoted once and used in both comparisons. The or is parenthesized so it stays one conjunct
    // of the and chain before it.
    const QString center = sqlQuote(q.financeCenter);
    sql += QStringLiteral(" and (a.send_finance_center=") + center + QStringLiteral(" or a.dispatch_finance_center=") +
           center + QStringLiteral(")");
    return sql;
}

} // namespace kv
