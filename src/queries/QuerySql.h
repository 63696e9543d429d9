#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace kv {

// The SQL texts of the sending-side, dispatch-side and center queries, fragment for fragment as
// the application server expects them (the double blanks included). Every value from the host or
// typed by the user goes in as a quoted literal (apostrophes doubled); dates go in the form of
// the to_date mask, made from the checked date values, whatever the workstation shows.

// The mask the texts read dates with, and a date-time in that mask's form.
inline constexpr const char *kToDateMask = "yyyy-mm-dd hh24:mi:ss";
QString toDateMaskText(const QDateTime &value);


// A checked range of sending dates.
struct SendDateRange {
    QDateTime start;
    QDateTime end;
};

// " and  a.SEND_DATE  between to_date('…','yyyy-mm-dd hh24:mi:ss') and to_date('…',…)".
QString sendDateCondition(const SendDateRange &range);

// What one query asks: either a list of waybill numbers (the input list's IN list, already in
// parentheses) or a range of sending dates.
struct QueryMode {
    std::optional<QString> billInList; // set: the waybill-number mode
    SendDateRange dates;               // the date mode
    bool byBills() const { return billInList.has_value(); }
};

// The sending-side query: big goods the login site sent (a second-level site: entered), with the
// courier of the latest pick-up scan. The login-site restriction applies in both modes.
struct SendingSideQuery {
    QueryMode mode;
    QString loginSiteType; // the field `type` of the host's loginSite
    QString site;          // the global value `site`
};
QString sendingSideSql(const SendingSideQuery &q);

// The dispatch-side query: by waybill numbers any record, unrestricted; by dates the records the
// login site dispatches (a second-level site: as subordinate dispatch site), optionally narrowed
// to a sending site and a subordinate site, with the courier of the latest dispatch scan.
struct DispatchSideQuery {
    QueryMode mode;
    QString loginSiteType;
    QString site;
    QString sendSiteBox;      // DBLookupComboboxEh2, empty: no condition
    QString underlingSiteBox; // DBLookupComboboxEh1, empty: no condition
};
QString dispatchSideSql(const DispatchSideQuery &q);

// The center query: records whose sending or dispatching finance center is the login center's,
// by dates optionally narrowed to a sending site and a dispatch site.
struct CenterQuery {
    QueryMode mode;
    QString financeCenter;    // the global value FinanceCenter
    QString sendSiteBox;      // DBLookupComboboxEh2
    QString dispatchSiteBox;  // DBLookupComboboxEh1
};
QString centerQuerySql(const CenterQuery &q);

// The base selects, for readers that hold texts against them.
namespace QuerySql {
extern const char *const kSendingSideSelect;
extern const char *const kDispatchSideDateSelect;
extern const char *const kByBillCodeSelect; // the dispatch-side and center waybill-number mode
extern const char *const kCenterDateSelect;
} // namespace QuerySql

} // namespace kv
