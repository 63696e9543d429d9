#pragma once

// What the site-upload scenarios share, whatever server they upload to: the site network, the
// staged records, the price service, the server's scans and signatures, and the upload as the site
// entry window drives it.

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

#include "PhaseClock.h"
#include "hostapi/HostInterface.h"
#include "data/ClientDataSet.h"
#include "entry/BigGoodsUpload.h"

namespace kv {
class ServerConnection;
class StagingDatabase;
class StagingQuery;
} // namespace kv

namespace kvbench::siteupload {

inline constexpr int kRecords = 10000;
extern const QString kStagingPassword;

// The waybill number of staged record i.
QString codeOf(int i);

// The price service of the scenarios: 5 + 0.8 per kilogram for every fee of the first form.
const KvPriceService &prices();

// A site network of a few hundred sites, as the all-sites list holds it.
std::unique_ptr<kv::ClientDataSet> siteList();

// kRecords records as the entry window staged them: validated and priced when they were typed,
// so the re-check refreshes them rather than filling them for the first time.
void stageRecords(const QString &stagingFile);
// The same records in a new store at `stagingFile`, and the window's query open over them as the
// window keeps it; the last query goes before its store.
void stageAndOpen(const QString &stagingFile, std::unique_ptr<kv::StagingDatabase> &db,
                  std::unique_ptr<kv::StagingQuery> &query);

// Some of the waybills were scanned at a transit center (every 7th) and a few are signed for
// (every 101st), in one transaction.
void seedScansAndSignatures(kv::ServerConnection &server);

using kvbench::kPhaseNames;
using kvbench::PhaseClock;

// The datasets the entry window owns for its life (the upload buffer, the error list, the
// first-scan table, the command dataset and the signed-for lookup's), on one server. Made
// with the window, not by the upload.
struct WindowDatasets {
    explicit WindowDatasets(kv::ServerConnection &server);
    kv::ClientDataSet buffer, errors, scans, command, signCheck;
};

// The site entry window's upload of everything `staged` holds to `server`, phase by phase on
// `phases`: the signed-for prefetch and re-check with the window's rules and pricing, the
// first-scan lookup, the copy, the apply and the clean-up. Stops the process when a record is
// refused or left staged.
kv::BigGoodsUpload::Outcome upload(kv::ServerConnection &server, kv::StagingQuery &staged,
                                   const kv::ClientDataSet &sites, WindowDatasets &window, PhaseClock &phases);

} // namespace kvbench::siteupload
