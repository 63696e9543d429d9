#pragma once

// What the upload scenarios share, whatever server they upload to: the site network, the staged
// records, the price service, and the server's scans and signatures.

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

// The waybill number of staged record i.
QString codeOf(int i);

// The price service of the scenarios: 5 + 0.8 per kilogram for every fee of the first form.
const KvPriceService &prices();

// A site network of a few hundred sites, as the all-sites list holds it.
std::unique_ptr<kv::ClientDataSet> siteList();

// `count` records as the entry window staged them: validated and priced when they were typed,
// so the re-check refreshes them rather than filling them for the first time. The store has the
// entry window's password.
void stageRecords(const QString &stagingFile, int count = kRecords);
// Some of the waybills were scanned at a transit center (every 7th) and a few are signed for
// (every 101st), in one transaction.
void seedScansAndSignatures(kv::ServerConnection &server);

using kvbench::kPhaseNames;
using kvbench::PhaseClock;

} // namespace kvbench::siteupload
