#pragma once

#include <QDateTime>
#include <QString>

namespace kv {

// The goods-in-dispatch query: dispatch scans joined with big-goods records not yet posted.

// The scans of the listed waybills at the login site, with their records. `billCodeInList` is
// the input list's "('A','B')"; no order is asked for.
QString dispGoodsByBillCodesSql(const QString &billCodeInList, const QString &loginSite);

// The date mode's criteria, as the boxes hold them. Site texts go into the statement as quoted
// literals exactly as given (blanks kept); an empty sending or subordinate site adds no condition.
struct DispGoodsDateCriteria {
    QDateTime start;
    QDateTime end;
    QString scanSite;
    QString sendSite;
    QString underlingSite;
};

// The scans at one scanning site within the time range, with their records, ordered by sending
// site and waybill number.
QString dispGoodsByDateSql(const DispGoodsDateCriteria &criteria);

// The largest scan-time range the date mode accepts, in days.
inline constexpr int kDispGoodsMaxDays = 3;

// Whether a scanning-site text names no site at all (empty, or only blanks and control characters).
bool dispGoodsScanSiteMissing(const QString &scanSiteText);

} // namespace kv
