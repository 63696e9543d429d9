#pragma once

#include <QDateTime>
#include <QStringList>
#include <functional>

namespace kv {

class ClientDataSet;
class DataSet;
class StagingDatabase;
class StagingQuery;

// The upload of staged big-goods records: the re-check and first-scan lookup before it, the copy
// into the upload buffer, the apply and the clean-up of the staging store.
namespace BigGoodsUpload {

constexpr int kBatchSize = 999;

// The first-scan query of one batch: per waybill the earliest arrival or departure scan at the
// transit centers. Every number goes in as a quoted literal.
QString firstScanQuery(const QStringList &billCodes);

// The waybill numbers of every staged record, in the store's current order (for fetching their
// signatures in batches before the re-check).
QStringList stagedBillCodes(const DataSet &staged);

// Whether an address is one of the refusal markers (EntryMarkers::isMarker).
bool isMarkerText(const QString &address);

// "详细：保存成功 S,保存失败F条."
QString resultText(int saved, int failed);

// Copies the columns the server takes from the current staged record into a new row of the
// upload buffer and posts it.
void copyRecord(const DataSet &staged, ClientDataSet &buffer, const QDateTime &saveDate);

// What the two entry windows do differently in the shared steps. The defaults are the site
// entry window's.
struct Profile {
    // The first-scan query of one batch of waybill numbers.
    QString (*firstScanQuery)(const QStringList &billCodes) = &BigGoodsUpload::firstScanQuery;
    // Whether the re-check empties this address before saving the record again.
    bool (*clearedByRecheck)(const QString &address) = &isMarkerText;
    // Whether a record with this address stays staged instead of being sent.
    bool (*heldBack)(const QString &address) = &isMarkerText;
    // Copies the current staged record into a new row of the upload buffer.
    void (*copyRecord)(const DataSet &staged, ClientDataSet &buffer, const QDateTime &saveDate) =
        &BigGoodsUpload::copyRecord;
};

struct Datasets {
    StagingQuery *staged = nullptr;     // the staging table, open
    ClientDataSet *buffer = nullptr;    // upload buffer on the server connection
    ClientDataSet *errors = nullptr;    // waybills whose upload did not complete
    ClientDataSet *firstScans = nullptr; // local: BILL_CODE, SCAN_DATE
    ClientDataSet *command = nullptr;   // scratch dataset on the server connection
};

// Walks every staged record in natural order: clears a refusal marker, saves the record again
// through `repost` (the before-save rules; a refusal throws and ends the run, the records before
// it keep their refreshed values) and looks up the first scans in batches. The staging writes of
// the run are grouped in one transaction, committed at the end or at the row where it stops.
void recheckAndLoadFirstScans(const Datasets &ds, const std::function<void()> &repost,
                              const std::function<void()> &processEvents = {}, const Profile &profile = {});

struct Outcome {
    int staged = 0;   // records in the store when the copy began
    int copied = 0;   // unmarked records sent
    int saved = 0;    // rows the server took
    int failed = 0;   // staged records that stay: marked, refused or not applied
    bool applyFailed = false;
    QStringList refused; // waybill numbers the server refused
    QStringList refusedReasons; // the server's reason for each of them, in the same order
    QString applyError;  // the error text of an apply that failed
};

// Copies the unmarked records, applies them in one request, and deletes from the store only the
// records the server took. A failed apply raises nothing here: what stayed pending goes to the
// error dataset and stays staged for the next upload.
Outcome copyApplyAndClean(const Datasets &ds, const QDateTime &saveDate, const Profile &profile = {});

} // namespace BigGoodsUpload
} // namespace kv
