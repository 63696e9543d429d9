#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "util/TextIndex.h"

namespace kv {

class ClientDataSet;
class DataSet;
class PriceFunction;

// The all-sites list by site name, read once: the list is a snapshot that never changes while
// the module is loaded, so every record of a run looks its sites up without a scan.
class SiteDirectory {
public:
    struct Site {
        QString name;
        QString type;
        QString superiorSite;
        QString financeCenter; // SUPERIOR_FINANCE_CENTER as stored
        bool secondLevel = false; // SiteLevel::isSecondLevel(type), told once for every lookup of the site
        int superior = -1;        // the site named superiorSite, found once; -1 when the list lacks it
    };
    SiteDirectory() = default;
    explicit SiteDirectory(const DataSet &allSites);
    const Site *find(const QString &name) const;
    // The site a site's superiorSite names, as find(site.superiorSite) would give it.
    const Site *superiorOf(const Site &site) const { return site.superior < 0 ? nullptr : &m_sites[site.superior]; }
    int size() const { return int(m_sites.size()); }

private:
    // The first row of each name wins, as a locate would find it; m_sites[i] is the site named
    // by text i of m_names.
    TextIndex m_names;
    QVector<Site> m_sites;
};

// Who recorded the signature of a waybill (tab_sign), through the window's sign-check dataset.
// A run over many records can fetch all its waybills first in batches; each record then gets
// what its own query would have returned.
class SignedForLookup {
public:
    explicit SignedForLookup(ClientDataSet &signCheck) : m_cds(signCheck) {}

    // The RECORD_SITE of the first signature row, or nothing when the waybill is not signed for.
    std::optional<QString> recordSite(const QString &billCode);
    void prefetch(const QStringList &billCodes);
    void clearPrefetch();

    static QString singleQuery(const QString &billCode);
    static QString batchQuery(const QStringList &billCodes);

private:
    ClientDataSet &m_cds;
    bool m_prefetched = false;
    QHash<QString, QString> m_cache;
};

// Where a refusal puts the focus.
enum class EntryFocus { None, BillCode, Weight, Pieces, Memo, DeliverySite, GridDispatchSite, GridBillCode, GridUnderlingSite };

// How a refusal is shown: an input error (warning), a notice (information), or an error that
// the standard error display shows, as it shows errors no handler caught.
enum class EntrySeverity { Warning, Information, Error };

struct EntryRefusal {
    QString text;
    QString caption;
    EntrySeverity severity = EntrySeverity::Warning;
    EntryFocus focus = EntryFocus::None;
};

// Everything the before-save rules read besides the record itself.
struct EntryInputs {
    QString caption;        // the window's caption, title of the refusals
    QString offline;        // global value Offline
    QString billRule;       // global value AllBill
    QString loginSiteType;  // field type of the global dataset loginSite
    QString site;           // global value site
    QString ownerSite;      // global value OwnerSite
    QString employeeName;   // global value employeeName
    QString piecesText;     // the pieces box as shown
    QString memoText;       // the sub-waybill box; trimmed by the rules
    QString typeBoxText;    // the big-goods type box
    QDateTime sendDate;     // the send-date box
    QDateTime now;          // ServerNow
    bool gridHasFocus = false;
    // A staged record saved again before an upload keeps its own send date and registration
    // time (and its own type, when it has one) instead of taking the boxes' current values.
    bool recheck = false;
};

// The site entry's before-save routine over the record being posted: refuses records that break
// the entry rules, fills the derived columns and prices the record. Returns the refusal to show,
// or nothing when the record may be saved. Errors of the sign check or the price function
// propagate.
std::optional<EntryRefusal> applySiteEntryRules(DataSet &record, EntryInputs &in, const SiteDirectory &sites,
                                                SignedForLookup *signs, const PriceFunction *price);

// A fee less one unit per piece, as the center entry's dispatch fee and batch accounting's
// big-goods and dispatch fees take it from the tariff: only a positive fee is reduced, and it
// may end below zero.
double lessPieces(double fee, qlonglong pieces);

// The number a staged record was stored under, when the clerk has changed it in the record now
// being edited: a record is staged under its number, and a changed number must never drop the
// record it was. Nothing for a new record or an unchanged number.
std::optional<QString> renumberedStagedRecord(const DataSet &staged);

// The signed-for check both entry windows begin with, online only: a waybill already signed for
// is marked posted ("1") and takes its signing site as the delivering site (a second-level
// signing site settles under its superior).
//
// A record being typed is staged without the check when the server cannot answer it (it is not
// reached, or the clerk stopped waiting): the upload asks again for every staged record, and a
// parcel in front of the clerk never waits for the server. The upload's re-check (`recheck`)
// fails instead, as nothing may be sent unchecked.
void applySignedFor(DataSet &record, const QString &offline, bool recheck, const SiteDirectory &sites,
                    SignedForLookup *signs);

// The part of the entry rules both entry windows share, after the sending site is set: the
// settlement dispatch site from the delivering site, both sites present and different, and
// both finance centers (a site without one is its own). Returns the refusal, if any.
std::optional<EntryRefusal> applySettlementSites(DataSet &record, const QString &caption, bool gridHasFocus,
                                                 const SiteDirectory &sites);

// The refusal of a record whose waybill number another staged record already carries; nothing
// when the number is staged only once. `staged` is the staging table with the record being
// saved as its current record.
std::optional<EntryRefusal> refuseStagedTwice(const DataSet &staged, const QString &caption);

// --- the sub-waybill box

// The box's text with leading and trailing blanks and line breaks removed.
QString trimmedMemo(const QString &text);
// ";A1;A2;" from the lines A1 and A2: each line trimmed, blank lines skipped; empty when none.
QString joinSubNumbers(const QString &memoText);
// The lines of a stored ";A1;A2;" list: its first character dropped, split at every ";",
// text after the last ";" ignored.
QStringList splitSubNumbers(const QString &stored);

// The texts that mark a staged record as not to be uploaded.
namespace EntryMarkers {
extern const char *const kCutOff;
extern const char *const kSignedFor;
bool isMarker(const QString &address);
} // namespace EntryMarkers

} // namespace kv
