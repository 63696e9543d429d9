#pragma once

// What the site-upload scenarios share, whatever server they upload to: the site network, the
// staged records, the price service, the server's scans and signatures, the upload as the site
// entry window drives it, and a clock per upload phase.

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <memory>

#include "entry/BigGoodsUpload.h"

namespace kv {
class ClientDataSet;
class ServerConnection;
class StagingQuery;
} // namespace kv

namespace kvbench::siteupload {

inline constexpr int kRecords = 10000;
extern const QString kStagingPassword;

// The waybill number of staged record i.
QString codeOf(int i);

// A site network of a few hundred sites, as the all-sites list holds it.
std::unique_ptr<kv::ClientDataSet> siteList();

// kRecords records as the entry window staged them: validated and priced when they were typed,
// so the re-check refreshes them rather than filling them for the first time.
void stageRecords(const QString &stagingFile);

// Some of the waybills were scanned at a transit center (every 7th) and a few are signed for
// (every 101st), in one transaction.
void seedScansAndSignatures(kv::ServerConnection &server);

// The wall and processor time of each upload phase, taken from the steps' progress reports.
struct PhaseClock {
    static constexpr int kPhases = 5;
    double seconds[kPhases] = {};
    double cpuSeconds[kPhases] = {};
    QElapsedTimer clock;
    double cpuStart = 0;
    int current = -1;
    // Called when a phase ends, before the next one begins.
    std::function<void(int phase)> onPhaseEnd;

    static double cpuNow();
    void enter(int phase);
    void stop();
    double total() const;
};
extern const char *const kPhaseNames[PhaseClock::kPhases];

// The site entry window's upload of everything `staged` holds to `server`, phase by phase on
// `phases`: the signed-for prefetch and re-check with the window's rules and pricing, the
// first-scan lookup, the copy, the apply and the clean-up. Stops the process when a record is
// refused or left staged.
kv::BigGoodsUpload::Outcome upload(kv::ServerConnection &server, kv::StagingQuery &staged,
                                   const kv::ClientDataSet &sites, PhaseClock &phases);

} // namespace kvbench::siteupload
