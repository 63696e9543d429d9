#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace kv {

// The site a not-yet-prepaid total is taken per: the record's sending site or its dispatch site.
// A record counts for a site while the balance details hold no "大货费" row of its waybill
// under that site's name.
enum class PrepaidSide { Send, Dispatch };

// What a totals query was asked for, kept so that the drill-down into one of its rows asks for
// the same records: the waybill numbers' IN list in waybill mode, the sending-date range
// otherwise.
struct PrepaidCriteria {
    bool byBillCodes = false;
    QString billCodeInList; // "('A','B')", each number a quoted literal
    QDateTime start;
    QDateTime end;
};

// One row per site with the count of waybills and the sums of weight, pieces and fees of the
// records not yet booked for that site, ordered by site.
QString notAdvanceSummarySql(PrepaidSide side, const PrepaidCriteria &criteria);

// The records behind one totals row, ordered by sending date and waybill number. `site` is the
// row's site value: a null value selects the records without a site.
QString notAdvanceDetailSql(PrepaidSide side, const PrepaidCriteria &criteria, const QVariant &site);

// The prepaid window's date check: both texts must be date-times and the start may not be later
// than the end; the span is not limited. Answers true (after showing why) when the range is
// refused.
bool notAdvanceDatesRefused(const QString &startText, const QString &endText);

} // namespace kv
