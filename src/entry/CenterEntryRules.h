#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "entry/BigGoodsRules.h"

namespace kv {

class DataSet;
class PriceFunction;

// Everything the center entry's before-save rules read besides the record itself.
struct CenterEntryInputs {
    QString caption;      // the window's caption, title of the refusals
    QString offline;      // global value Offline
    QString billRule;     // global value AllBill
    QString sendSiteText; // the sending-site box; a staged record saved again: its own SEND_SITE
    QString employeeName; // global value employeeName
    QString site;         // global value site (the center the clerk works at)
    QString typeBoxText;  // the big-goods type box: the type of a record that has none yet
    QDateTime sendDate;   // the sending-date box: the date of a new record
    QDateTime now;        // ServerNow
    bool gridHasFocus = false;
    // A record being inserted takes its send date from the box; a record saved again (edited in
    // the grid, or re-checked before an upload) keeps the date it was staged with.
    bool newRecord = false;
    // The upload's re-check saves a staged record again: it keeps its registration time, so a
    // record the server already holds from a cut-off upload is recognised as the same.
    bool recheck = false;
};

// The center entry's before-save routine over the record being posted: the site entry's checks
// in the same order, with the center's differences — the sending site comes from the sending-site
// box (a second-level site books under its superior site), there are no sub-waybill checks and
// no handling charges, the center fee is priced as "中心大货费" / "货款" and the dispatch fee as
// "大货派件费" / "货款" less the pieces when positive. `lastSendSite` receives the derived sending
// site once the site checks have passed. Returns the refusal to show, or nothing when the record
// may be saved. Errors of the sign check or the price function propagate.
std::optional<EntryRefusal> applyCenterEntryRules(DataSet &record, const CenterEntryInputs &in,
                                                  const SiteDirectory &sites, SignedForLookup *signs,
                                                  const PriceFunction *price, QString &lastSendSite);

// A new record nobody has typed into: every column empty but the sending site that was preset
// for it (and a type the type box may have put there).
bool isBlankNewRecord(const DataSet &record);

} // namespace kv
