// The upload of 10,000 staged big-goods records by the site entry window, as the clerk starts it
// (the window opened through exec over its store, its upload button pressed, its question
// answered), on the embedded server: the re-check of every record with the window's validation
// and pricing, the first-scan lookup, the copy into the upload buffer, the apply and the clean-up
// of the staging store, each phase timed on its own. The
// reference is a raw prepared-insert loop of the same rows, made before its clock starts, into
// the server table in one transaction, in the same run.
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <ctime>
#include <algorithm>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlcipher/sqlite3.h>

#include "EntryWindowBench.h"
#include "Scenario.h"
#include "SiteUploadFixture.h"
#include "data/ClientDataSet.h"
#include "server/SqliteServer.h"
#include "staging/StagingDatabase.h"
#include "staging/StagingQuery.h"

namespace {

using namespace kvbench::siteupload;

// One row of the reference insert, as bytes ready to bind.
struct ReferenceRow {
    QByteArray texts[8];
    double weight;
};

double upload10k()
{
    kvbench::EntryWindowBench bench(QStringLiteral("frm_biggoodInput"),
                           {QStringLiteral("网点0"), QStringLiteral("财务中心0"), QStringLiteral("王建国")},
                           kvtest::Engine::Sqlite);
    seedScansAndSignatures(bench.server());
    auto *server = dynamic_cast<kv::SqliteServer *>(&bench.server());
    const auto emptyServerTable = [&] { bench.server().execute(QStringLiteral("delete from TAB_BIG_GOODS")); };

    std::vector<PhaseClock> runs;
    // The window's upload itself, from its start to its end (the clerk's question and the
    // result message are the clerk's time).
    kvbench::medianSeconds(
        3,
        [&] {
            // The clerk's store holds the records when the window opens; the server has none yet.
            bench.close();
            emptyServerTable();
            stageRecords(bench.freshStore());
            bench.open();
        },
        [&] {
            PhaseClock phases;
            bench.upload(phases, kRecords);
            runs.push_back(phases);
        });
    bench.close();
    const double ours = kvbench::medianTotal(runs);

    // The reference: the same rows straight into the server table through one prepared insert
    // in one transaction. The rows are made before the clock starts.
    std::vector<ReferenceRow> rows;
    const auto prepareReference = [&] {
        emptyServerTable();
        rows.clear();
        rows.reserve(kRecords);
        for (int i = 0; i < kRecords; ++i)
            rows.push_back({{codeOf(i).toUtf8(), QByteArrayLiteral("2026-12-12 09:00:00"),
                             QStringLiteral("浦东大道%1号").arg(i).toUtf8(),
                             QStringLiteral("网点%1").arg(3 + i % 397).toUtf8(), QStringLiteral("网点0").toUtf8(),
                             QStringLiteral("王建国").toUtf8(), QStringLiteral("财务中心0").toUtf8(),
                             QStringLiteral("财务中心%1").arg(i % 12).toUtf8()},
                            81.0 + i % 40});
    };
    std::vector<double> referenceCpus;
    const double reference = kvbench::medianSeconds(3, prepareReference, [&] {
        const double cpuStart = PhaseClock::cpuNow();
        const auto cpuTaken = qScopeGuard([&] { referenceCpus.push_back(PhaseClock::cpuNow() - cpuStart); });
        sqlite3 *db = server->handle();
        sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db,
                           "insert into TAB_BIG_GOODS (BILL_CODE,SEND_DATE,WEIGHT,PIECE_NUMBER,ACCEPT_ADDRESS,DISPATCH_SITE,"
                           "SEND_SITE,REGISTER_MAN,SEND_FINANCE_CENTER,DISPATCH_FINANCE_CENTER,DISPATCH_UNDERLING_SITE,"
                           "DISPATCH_FEE,BIG_GOODS_FEE,SAVE_DATE,REGISTER_DATE,REGISTER_SITE,DISPATCH_POUNDAGE,SEND_POUNDAGE,"
                           "CENTER_ACCEPT_FEE,Big_Goods_Type) values (?,?,?,1,?,?,?,?,?,?,?,0,?,?,?,?,0,0,?,?)",
                           -1, &st, nullptr);
        for (const ReferenceRow &r : rows) {
            const QByteArray *texts = r.texts;
            int b = 1;
            sqlite3_bind_text(st, b++, texts[0].constData(), int(texts[0].size()), SQLITE_STATIC);
            sqlite3_bind_text(st, b++, texts[1].constData(), int(texts[1].size()), SQLITE_STATIC);
            sqlite3_bind_double(st, b++, r.weight);
            sqlite3_bind_text(st, b++, texts[2].constData(), int(texts[2].size()), SQLITE_STATIC);
            for (int t : {3, 4, 5, 6, 7, 3})
                sqlite3_bind_text(st, b++, texts[t].constData(), int(texts[t].size()), SQLITE_STATIC);
            sqlite3_bind_double(st, b++, 50);
            sqlite3_bind_text(st, b++, texts[1].constData(), int(texts[1].size()), SQLITE_STATIC);
            sqlite3_bind_text(st, b++, texts[1].constData(), int(texts[1].size()), SQLITE_STATIC);
            sqlite3_bind_text(st, b++, texts[4].constData(), int(texts[4].size()), SQLITE_STATIC);
            sqlite3_bind_double(st, b++, 70);
            sqlite3_bind_text(st, b++, "超重", -1, SQLITE_STATIC);
            if (sqlite3_step(st) != SQLITE_DONE)
                qFatal("upload10k: reference insert failed");
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    });
    std::sort(referenceCpus.begin(), referenceCpus.end());
    const double referenceCpu = referenceCpus[referenceCpus.size() / 2];
    kvbench::printPhases("upload10k", runs, reference, referenceCpu);
    std::printf("peak_rss_mib upload10k %.1f\n", kvbench::peakRssMiB());
    std::fflush(stdout);
    return ours / reference;
}

kvbench::RegisterScenario reg(QStringLiteral("upload10k"), upload10k);

} // namespace
