#pragma once

// The upload of staged big-goods records, shared by the site entry window and the center entry
// window. The steps are plain functions over the window's datasets; what differs between the two
// windows is plain data in a Profile.
//
//   Profile                 siteProfile() / centerProfile(): first-scan sites, the addresses
//                           that hold a record back, the address sent, whether DISPATCH_FEE and
//                           BILL_CODE_SUB go up, the ending of the result message.
//   Datasets                the window's staging query (adoInput), upload buffer (cdsSave),
//                           error dataset (cdsError), first-scan table (CalcCds), command
//                           dataset (dm_BasicData->comm).
//   ProgressFn              optional: called with the phase and a count while a step runs.
//
//   recheck(ds, profile, repost, progress)
//       Empties the addresses the profile clears on a re-check (clearedByRecheck) and saves
//       every staged record again through `repost` (the window's before-save rules; a refusal
//       throws and ends the upload, records before it keep what was written). Records whose
//       values do not change are not written.
//   loadFirstScans(ds, profile, billCodes, progress)
//       Fills the first-scan table, 999 numbers per query.
//   copyApplyAndClean(ds, profile, saveDate, progress) -> Outcome
//       Copies the records no marker holds back into the buffer, applies it in one request,
//       settles refused rows against what the server holds, and deletes from the store, in
//       one set-based transaction, exactly the records the server holds as staged. Never
//       throws for a failed apply or a failed clean-up: the Outcome says what happened.
//   resultText(profile, outcome), refusalDetails(outcome)
//       The result message and the per-waybill reasons for its details.
//
// EntryUpload runs them in this order for both windows; nothing else strings them together.

#include <QDateTime>
#include <QStringList>
#include <QVector>
#include <functional>

#include "data/FieldDef.h"

namespace kv {

class ClientDataSet;
class DataSet;
class StagingDatabase;
class StagingQuery;

namespace BigGoodsUpload {

constexpr int kBatchSize = 999;

// What differs between the uploads of the two entry windows.
struct Profile {
    // The scan-site condition that follows each waybill list of the first-scan query, for the
    // arrival scans and for the departure scans (texts as the query sends them).
    QString arrivalScanFilter;
    QString departureScanFilter;
    // Addresses that hold a staged record back from the upload, compared whole. The re-check
    // clears them before the rules run again.
    QStringList markers;
    // Addresses the re-check empties before the rules run again. The center keeps its
    // signed-for marker through the re-check, so that the window can test it first.
    QStringList clearedByRecheck;
    // Sent as ACCEPT_ADDRESS in place of the record's own address; empty: the record's own.
    QString serverAddress;
    bool sendDispatchFee = false; // false: DISPATCH_FEE goes up as 0
    bool sendSubNumbers = true;   // BILL_CODE_SUB goes up (when the staging table has it)
    // Ending of the result message after an apply that returned, and after one that failed
    // with records still pending.
    QString ending;
    QString endingAfterFailedApply;
};

Profile siteProfile();   // the site entry window
Profile centerProfile(); // the center entry window: one scan site, "代理录入", signed-for only

struct Datasets {
    StagingQuery *staged = nullptr;      // the staging table, open
    ClientDataSet *buffer = nullptr;     // upload buffer on the server connection
    ClientDataSet *errors = nullptr;     // waybills that stay staged after the upload
    ClientDataSet *firstScans = nullptr; // local: BILL_CODE, SCAN_DATE
    ClientDataSet *command = nullptr;    // scratch dataset on the server connection
};

enum class Phase { Recheck, FirstScans, Copy, Apply, CleanUp };
// "正在检查记录" and so on: the progress window's text of a phase.
QString phaseText(Phase phase);
using ProgressFn = std::function<void(Phase phase, int done, int total)>;

// A waybill that stays staged after the upload, and why, in the clerk's language.
struct Refusal {
    QString billCode;
    QString reason;
};

struct Outcome {
    int staged = 0;    // records in the store when the copy began
    int copied = 0;    // records sent (not held back by a marker)
    int saved = 0;     // records the server took or already held exactly as staged
    int failed = 0;    // staged records that stay: held back, refused or not applied
    int alreadyOnServer = 0; // of saved: found on the server as staged (an earlier upload cut off)
    bool applyFailed = false;
    QString applyError;          // the failed apply's error, shown under the counts
    QStringList refused;         // waybill numbers the server refused, trimmed
    QVector<Refusal> refusals;   // the refused ones that stay staged, with the reason
    QString cleanUpError;        // the clean-up's own error; empty when it succeeded
};

// The first-scan query of one batch: per waybill the earliest arrival or departure scan at the
// profile's sites. Every number goes in as a quoted literal.
QString firstScanQuery(const Profile &profile, const QStringList &billCodes);

// The waybill numbers of every staged record, in the store's current order.
QStringList stagedBillCodes(const DataSet &staged);

// "详细：保存成功 S,保存失败F条." with the profile's ending.
QString resultText(const Profile &profile, const Outcome &outcome);
// One line per waybill that stays staged after a refusal: "单号：原因".
QString refusalDetails(const Outcome &outcome);


// Saves every staged record again, in natural order, after emptying the addresses the profile
// clears on a re-check.
void recheck(const Datasets &ds, const Profile &profile, const std::function<void()> &repost,
             const ProgressFn &progress = {});
// Empties the first-scan table and fills it for the given waybills, in batches.
void loadFirstScans(const Datasets &ds, const Profile &profile, const QStringList &billCodes,
                    const ProgressFn &progress = {});

Outcome copyApplyAndClean(const Datasets &ds, const Profile &profile, const QDateTime &saveDate,
                          const ProgressFn &progress = {});

} // namespace BigGoodsUpload
} // namespace kv
