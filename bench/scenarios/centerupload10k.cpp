// The center entry window's upload of 10,000 staged big-goods records, as the clerk starts it
// (the window opened through exec, its upload button pressed, its question answered), on the
// embedded server: the re-check of every record with the center's validation and pricing, the first-scan
// lookup at the distribution center, the copy into the upload buffer as proxy entries, the apply
// and the clean-up of the staging store. The reference is a raw prepared-insert loop of the same
// rows into the server table, in one transaction, on values prepared before its clock starts.
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlcipher/sqlite3.h>

#include <QScopeGuard>

#include <QFile>

#include "EntryWindowBench.h"
#include "PhaseClock.h"
#include "Scenario.h"
#include "SiteUploadFixture.h"
#include "data/ClientDataSet.h"
#include "entry/BigGoodsRules.h"
#include "entry/BigGoodsUpload.h"
#include "entry/CenterEntryRules.h"
#include "entry/CenterEntryStaging.h"
#include "entry/CenterEntryUpload.h"
#include "hostapi/HostInterface.h"
#include "module/PriceFunction.h"
#include "server/ServerTransaction.h"
#include "server/SqliteServer.h"
#include "staging/StagingDatabase.h"
#include "staging/StagingQuery.h"

namespace {

// Separate from the fixture's count, though equal to it.
constexpr int kRecords = 10000;

// Prefix "89" where the fixture uses "88", so the scans and signatures below are seeded here with
// this file's codes instead of through seedScansAndSignatures.
QString codeOf(int i) { return QStringLiteral("89%1").arg(i, 10, 10, QLatin1Char('0')); }

// One staged record as the center window leaves it: a first-level sending site (a second-level
// one was booked under its superior when typed), validated and priced.
struct StagedRow {
    QString code, address, dispatchSite, sendSite, sendCenter, dispatchCenter, underling, type;
    double weight, bigFee, centerFee, dispatchFee;
};

// Builds every row once, so the staging and the reference share the same values.
QVector<StagedRow> stagedRows()
{
    QVector<StagedRow> rows;
    rows.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        const int site = 3 + i % 397;
        const bool second = site % 3 == 2;
        const int dispatch = second ? site - 2 : site;
        // Rounding down to a multiple of 3 always gives a first-level site; when it equals the
        // dispatch site it moves on by 3 (still a multiple of 3, at most 399), so the two sites
        // always differ, e.g. i = 1 gives site 4, dispatch 4, sender 6.
        const int sender = (i * 7) % 397 / 3 * 3; // a first-level site
        const double weight = 81.0 + i % 40;
        // The weights run from 81 to 120, e.g. i = 1 gives 82: big-goods and center fees 70.6,
        // dispatch fee 69.6.
        rows.append({codeOf(i), QStringLiteral("浦东大道%1号").arg(i), QStringLiteral("网点%1").arg(dispatch),
                     QStringLiteral("网点%1").arg(sender == dispatch ? sender + 3 : sender),
                     QStringLiteral("财务中心%1").arg((sender == dispatch ? sender + 3 : sender) % 12),
                     QStringLiteral("财务中心%1").arg(dispatch % 12), QStringLiteral("网点%1").arg(site),
                     i % 2 ? QStringLiteral("超重") : QStringLiteral("超长"), weight,
                     i % 2 ? 5.0 + weight * 0.8 : 50.0, 5.0 + weight * 0.8, 4.0 + weight * 0.8});
    }
    return rows;
}

void stageRecords(const QString &file, const QVector<StagedRow> &rows)
{
    // The staging store has to carry the window's password for the window to open it.
    kv::StagingDatabase db(file, kvbench::EntryWindowBench::stagingPassword());
    kv::CenterEntryStaging::prepareCenterTable(db);
    kv::StagingDatabase::Transaction tx(db);
    kv::StagingDatabase::Statement ins(
        db, QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, ACCEPT_ADDRESS, "
                           "DISPATCH_SITE, SEND_SITE, REGISTER_MAN, SEND_FINANCE_CENTER, DISPATCH_FINANCE_CENTER, "
                           "DISPATCH_UNDERLING_SITE, DISPATCH_FEE, BIG_GOODS_FEE, REGISTER_DATE, REGISTER_SITE, REMARK, "
                           "CENTER_ACCEPT_FEE, Big_Goods_Type) values (?,?,?,1,?,?,?,?,?,?,?,?,?,?,?,' ',?,?)"));
    for (const StagedRow &r : rows) {
        // Sixteen values for the sixteen placeholders, in the insert's column order.
        const QVariantList v{r.code, QStringLiteral("2026-12-12 09:00:00"), r.weight, r.address, r.dispatchSite,
                             r.sendSite, QStringLiteral("李中心"), r.sendCenter, r.dispatchCenter,
                             r.underling, r.dispatchFee, r.bigFee, QStringLiteral("2026-12-12 09:00:00"),
                             QStringLiteral("上海转运中心"), r.centerFee, r.type};
        for (int b = 0; b < v.size(); ++b)
            ins.bind(b + 1, v[b]);
        ins.step();
        ins.reset();
    }
    tx.commit();
}

double centerUpload10k()
{
    const QVector<StagedRow> rows = stagedRows();
    kvbench::EntryWindowBench bench(QStringLiteral("frm_biggoodCenterInput"),
                                    {QStringLiteral("上海转运中心"), QStringLiteral("财务中心0"), QStringLiteral("李中心")},
                                    kvtest::Engine::Sqlite);
    // The cast to the embedded server gives the raw engine handle the reference inserts through.
    auto *server = dynamic_cast<kv::SqliteServer *>(&bench.server());
    {
        kv::ServerTransaction tx(*server);
        // Scans go to every 7th record and signatures to every 101st, in one transaction, before
        // any timing starts.
        for (int i = 0; i < kRecords; i += 7)
            server->execute(QStringLiteral("insert into TAB_SCAN_COME (BILL_CODE, SCAN_DATE, SCAN_SITE) values (?, ?, ?)"),
                            {codeOf(i), QStringLiteral("2026-12-12 10:00:00"), QStringLiteral("上海分拨中心")});
        for (int i = 0; i < kRecords; i += 101)
            server->execute(QStringLiteral("insert into TAB_SIGN (BILL_CODE, SIGN_DATE, RECORD_SITE) values (?, ?, ?)"),
                            {codeOf(i), QStringLiteral("2026-12-12 11:00:00"), QStringLiteral("网点%1").arg(3 + i % 397)});
        tx.commit();
    }
    // Both sides insert the same waybill numbers into TAB_BIG_GOODS, so each run first empties it.
    const auto emptyServerTable = [&] { server->execute(QStringLiteral("delete from TAB_BIG_GOODS")); };

    std::vector<kvbench::PhaseClock> runs;
    // The window's upload itself, from its start to its end (the clerk's question and the
    // result message are the clerk's time).
    kvbench::medianSeconds(
        3,
        [&] {
            // Each run starts from the same state: an empty server table, a newly staged store of
            // all rows, and the window opened on it.
            bench.close();
            emptyServerTable();
            stageRecords(bench.freshStore(), rows);
            bench.open();
        },
        [&] {
            kvbench::PhaseClock phases;
            bench.upload(phases, kRecords);
            // Each run's phase clock is kept; the wall median that medianSeconds returns is
            // discarded.
            runs.push_back(phases);
        });
    // Closed before the reference writes to the server table.
    bench.close();
    // The median of the phase clocks' totals, which by the comment above leaves out the clerk's
    // question and the result message.
    const double ours = kvbench::medianTotal(runs);

    // The reference: the same rows straight into the server table, their values ready.
    struct RawRow {
        QByteArray code, address, dispatchSite, sendSite, sendCenter, dispatchCenter, underling, type;
        double weight, bigFee, centerFee, dispatchFee;
    };
    QVector<RawRow> raw;
    raw.reserve(rows.size());
    for (const StagedRow &r : rows)
        raw.append({r.code.toUtf8(), QByteArrayLiteral("代理录入"), r.dispatchSite.toUtf8(), r.sendSite.toUtf8(),
                    r.sendCenter.toUtf8(), r.dispatchCenter.toUtf8(), r.underling.toUtf8(), r.type.toUtf8(), r.weight, r.bigFee, r.centerFee,
                    r.dispatchFee});
    // One text serves SEND_DATE, SAVE_DATE and REGISTER_DATE.
    const QByteArray date = QByteArrayLiteral("2026-12-12 09:00:00");
    const QByteArray clerk = QStringLiteral("李中心").toUtf8(),
                     registerSite = QStringLiteral("上海转运中心").toUtf8();
    std::vector<double> referenceCpus;
    const double reference = kvbench::medianSeconds(3, emptyServerTable, [&] {
        const double cpuStart = kvbench::PhaseClock::cpuNow();
        // The guard records the CPU time when the lambda returns, so every reference run adds one
        // entry.
        const auto cpuTaken = qScopeGuard([&] { referenceCpus.push_back(kvbench::PhaseClock::cpuNow() - cpuStart); });
        sqlite3 *h = server->handle();
        sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        // Seventeen placeholders, with PIECE_NUMBER fixed at 1 and REMARK left out; the binds
        // below follow this column order.
        sqlite3_prepare_v2(h,
                           "insert into TAB_BIG_GOODS (BILL_CODE,SEND_DATE,WEIGHT,PIECE_NUMBER,ACCEPT_ADDRESS,DISPATCH_SITE,"
                           "SEND_SITE,REGISTER_MAN,SEND_FINANCE_CENTER,DISPATCH_FINANCE_CENTER,DISPATCH_UNDERLING_SITE,"
                           "DISPATCH_FEE,BIG_GOODS_FEE,SAVE_DATE,REGISTER_DATE,REGISTER_SITE,CENTER_ACCEPT_FEE,"
                           "Big_Goods_Type) values (?,?,?,1,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                           -1, &st, nullptr);
        const auto text = [&st](int b, const QByteArray &t) {
            sqlite3_bind_text(st, b, t.constData(), int(t.size()), SQLITE_STATIC);
        };
        for (const RawRow &r : raw) {
            text(1, r.code);
            text(2, date);
            sqlite3_bind_double(st, 3, r.weight);
            text(4, r.address);
            text(5, r.dispatchSite);
            text(6, r.sendSite);
            text(7, clerk);
            text(8, r.sendCenter);
            text(9, r.dispatchCenter);
            text(10, r.underling);
            sqlite3_bind_double(st, 11, r.dispatchFee);
            sqlite3_bind_double(st, 12, r.bigFee);
            text(13, date);
            text(14, date);
            text(15, registerSite);
            sqlite3_bind_double(st, 16, r.centerFee);
            text(17, r.type);
            if (sqlite3_step(st) != SQLITE_DONE)
                qFatal("centerupload10k: reference insert failed");
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);
    });
    // Sorted, the middle of the three entries is their median.
    std::sort(referenceCpus.begin(), referenceCpus.end());
    kvbench::printPhases("centerupload10k", runs, reference, referenceCpus[referenceCpus.size() / 2]);
    std::fprintf(stderr, "peak_rss_mib centerupload10k %.1f\n", kvbench::peakRssMiB());
    // Above 1 means the window's upload is slower than the raw insert loop.
    return ours / reference;
}

kvbench::RegisterScenario reg(QStringLiteral("centerupload10k"), centerUpload10k);

} // namespace
