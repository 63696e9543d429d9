/*
 * Builds the goods-in-dispatch statements as text. Both join dispatch scans (tab_scan_disp) with
 * big-goods records whose BL_RECORD_AUDITOR is empty or zero; the waybill form filters by an IN
 * list given ready-made, the date form by a scan-time range and optional sites. Site texts pass
 * through sqlQuote.
 */
#include "queries/DispGoodsQuerySql.h"

#include "util/DateText.h"
#include "util/SqlText.h"

namespace kv {

namespace {

// Closes a to_date call begun with "to_date('" and the date text, giving Oracle the date format to
// read it with.
const QString kDateMask = QStringLiteral("','yyyy-mm-dd hh24:mi:ss')");

} // namespace

QString dispGoodsByBillCodesSql(const QString &billCodeInList, const QString &loginSite)
{
    // The IN list is pasted as given, twice: once for the scans and once for the records, so both
    // sides see the same waybills.
    return QStringLiteral(" select a.SCAN_DATE,a.dispatch_or_send_man,b.* from (select /*+index(a,TAB_SCAN_DISP_I)*/ "
                          "a.* from tab_scan_disp a  where a.bill_code in ") +
           billCodeInList + QStringLiteral(" and a.scan_site = ") + sqlQuote(loginSite) + QStringLiteral(") a ") +
           QStringLiteral(" left join (Select /*+index(a,TAB_BIG_GOODS_P)*/ b.* from TAB_BIG_GOODS b ") +
           QStringLiteral(" where 1 = 1  and b.bill_code in ") + billCodeInList +
           QStringLiteral(" and nvl(b.BL_RECORD_AUDITOR, 0) = 0) b on a.bill_code =b.bill_code ") +
           QStringLiteral(" where b.bill_code is not null ");
}

QString dispGoodsByDateSql(const DispGoodsDateCriteria &c)
{
    // The join is a left join, but the closing "b.bill_code is not null" keeps only scans that
    // have a matching record.
    QString sql = QStringLiteral(" select /*+index(a,TAB_SCAN_DISP_I3)*/a.SCAN_DATE,a.dispatch_or_send_man,b.* "
                                 "from tab_scan_disp a  left join TAB_BIG_GOODS b on a.bill_code=b.bill_code "
                                 "where a.scan_date between  to_date('") +
                  formatDateTime(c.start) + kDateMask + QStringLiteral(" and ") + QStringLiteral(" to_date('") +
                  formatDateTime(c.end) + kDateMask + QStringLiteral(" and a.scan_site=") + sqlQuote(c.scanSite);
    // An empty sending or subordinate site adds no condition; a text of only spaces is not empty
    // and is compared as it stands.
    if (!c.sendSite.isEmpty())
        sql += QStringLiteral(" and b.SEND_SITE=") + sqlQuote(c.sendSite);
    if (!c.underlingSite.isEmpty())
        sql += QStringLiteral(" and  b.DISPATCH_UNDERLING_SITE=") + sqlQuote(c.underlingSite);
    sql += QStringLiteral(" and b.bill_code is not null and nvl(b.BL_RECORD_AUDITOR, 0) = 0 order by b.send_site,b.BILL_CODE ");
    return sql;
}

// Tests UTF-16 code units, so "\t " is missing while a lone no-break space (U+00A0) counts as a
// site name.
bool dispGoodsScanSiteMissing(const QString &scanSiteText)
{
    // Blank in the sense of the workstation's trim: control characters and the space.
    for (const QChar c : scanSiteText)
        if (c.unicode() > 0x20)
            return false;
    return true;
}

} // namespace kv
