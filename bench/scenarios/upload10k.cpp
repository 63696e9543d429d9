// The upload of 10,000 staged big-goods records, end to end on the embedded server: the re-check
// of every record with validation and pricing, the first-scan lookup, the copy into the upload
// buffer, the apply and the clean-up of the staging store, each phase timed on its own. The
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

#include "PhaseClock.h"
#include "Scenario.h"
#include "data/ClientDataSet.h"
#include "entry/BigGoodsRules.h"
#include "entry/BigGoodsStaging.h"
#include "entry/BigGoodsUpload.h"
#include "hostapi/HostInterface.h"
#include "module/PriceFunction.h"
#include "server/ServerTransaction.h"
#include "server/SqliteServer.h"
#include "staging/StagingDatabase.h"
#include "staging/StagingQuery.h"

namespace {

using kvbench::PhaseClock;
using kvbench::printPhases;

constexpr int kRecords = 10000;
const QString kPassword = QStringLiteral("bench-password");

extern "C" double benchPrice11(const char *, const char *, const char *, double weight, const char *,
                               const char *, const char *, const char *, const char *, double, const char *)
{
    return 5.0 + weight * 0.8;
}
extern "C" double benchPrice14(const char *, const char *, const char *, const char *, double weight,
                               const char *, const char *, const char *, const char *, const char *, double,
                               const char *, const char *, const char *)
{
    return weight;
}
const KvPriceService kPrices{benchPrice11, benchPrice14};

QString codeOf(int i) { return QStringLiteral("88%1").arg(i, 10, 10, QLatin1Char('0')); }

// A site network of a few hundred sites, as the all-sites list holds it.
std::unique_ptr<kv::ClientDataSet> siteList()
{
    auto ds = std::make_unique<kv::ClientDataSet>();
    ds->createDataSet({{QStringLiteral("SITE_NAME"), kv::FieldType::String, 30},
                       {QStringLiteral("SITE_CODE"), kv::FieldType::String, 10},
                       {QStringLiteral("type"), kv::FieldType::String, 20},
                       {QStringLiteral("SUPERIOR_SITE"), kv::FieldType::String, 30},
                       {QStringLiteral("SUPERIOR_FINANCE_CENTER"), kv::FieldType::String, 30}});
    for (int i = 0; i < 400; ++i) {
        ds->append();
        const bool second = i % 3 == 2;
        ds->field(0)->setValue(QStringLiteral("网点%1").arg(i));
        ds->field(1)->setValue(QString::number(10000 + i));
        ds->field(2)->setValue(second ? QStringLiteral("二级网点") : QStringLiteral("一级网点"));
        ds->field(3)->setValue(second ? QStringLiteral("网点%1").arg(i - 2) : QString());
        ds->field(4)->setValue(QStringLiteral("财务中心%1").arg(i % 12));
        ds->post();
    }
    ds->mergeChangeLog();
    return ds;
}

// Records as the entry window staged them: validated and priced when they were typed, so the
// re-check refreshes them rather than filling them for the first time.
void stageRecords(const QString &file)
{
    kv::StagingDatabase db(file, kPassword);
    kv::BigGoodsStaging::prepareSiteTable(db);
    kv::StagingDatabase::Transaction tx(db);
    kv::StagingDatabase::Statement ins(
        db, QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, ACCEPT_ADDRESS, "
                           "DISPATCH_SITE, SEND_SITE, REGISTER_MAN, SEND_FINANCE_CENTER, DISPATCH_FINANCE_CENTER, "
                           "DISPATCH_UNDERLING_SITE, DISPATCH_FEE, BIG_GOODS_FEE, REGISTER_DATE, REGISTER_SITE, REMARK, "
                           "DISPATCH_POUNDAGE, SEND_POUNDAGE, CENTER_ACCEPT_FEE, Big_Goods_Type) "
                           "values (?,?,?,1,?,?,?,?,?,?,?,0,?,?,?,' ',0,0,?,?)"));
    for (int i = 0; i < kRecords; ++i) {
        const int site = 3 + i % 397;
        const bool second = site % 3 == 2;
        const double weight = 81.0 + i % 40;
        const QVariantList v{codeOf(i), QStringLiteral("2026-12-12 09:00:00"), weight,
                             QStringLiteral("浦东大道%1号").arg(i),
                             QStringLiteral("网点%1").arg(second ? site - 2 : site), QStringLiteral("网点0"),
                             QStringLiteral("王建国"), QStringLiteral("财务中心0"),
                             QStringLiteral("财务中心%1").arg((second ? site - 2 : site) % 12),
                             QStringLiteral("网点%1").arg(site), i % 2 ? 5.0 + weight * 0.8 : 50.0,
                             QStringLiteral("2026-12-12 09:00:00"), QStringLiteral("网点0"), 5.0 + weight * 0.8,
                             i % 2 ? QStringLiteral("超重") : QStringLiteral("超长")};
        for (int b = 0; b < v.size(); ++b)
            ins.bind(b + 1, v[b]);
        ins.step();
        ins.reset();
    }
    tx.commit();
}

// One row of the reference insert, as bytes ready to bind.
struct ReferenceRow {
    QByteArray texts[8];
    double weight;
};

double upload10k()
{
    QTemporaryDir dir;
    const QString schema = QStringLiteral(KV_SOURCE_DIR "/host/schema/server_schema.sql");
    auto sites = siteList();
    const kv::SiteDirectory directory(*sites);
    const kv::PriceFunction price(&kPrices);
    int round = 0;
    std::unique_ptr<kv::SqliteServer> server;
    QString stagingFile;
    // The window keeps its staging connection and query open for its life: opening them is
    // part of opening the window, not of the upload.
    std::unique_ptr<kv::StagingDatabase> db;
    std::unique_ptr<kv::StagingQuery> staged;

    const auto freshServer = [&] {
        server = std::make_unique<kv::SqliteServer>(dir.filePath(QStringLiteral("server%1.db").arg(round++)));
        server->executeScriptFile(schema);
        // Some of the waybills were scanned at a transit center and a few are signed for.
        kv::ServerTransaction tx(*server);
        for (int i = 0; i < kRecords; i += 7)
            server->execute(QStringLiteral("insert into TAB_SCAN_COME (BILL_CODE, SCAN_DATE, SCAN_SITE) values (?, ?, ?)"),
                            {codeOf(i), QStringLiteral("2026-12-12 10:00:00"), QStringLiteral("上海分拨中心")});
        for (int i = 0; i < kRecords; i += 101)
            server->execute(QStringLiteral("insert into TAB_SIGN (BILL_CODE, SIGN_DATE, RECORD_SITE) values (?, ?, ?)"),
                            {codeOf(i), QStringLiteral("2026-12-12 11:00:00"), QStringLiteral("网点%1").arg(3 + i % 397)});
        tx.commit();
    };

    std::vector<PhaseClock> runs;
    const double ours = kvbench::medianSeconds(
        3,
        [&] {
            freshServer();
            stagingFile = dir.filePath(QStringLiteral("staging%1/LocalData/LocalData.mdb").arg(round));
            stageRecords(stagingFile);
            staged.reset();
            db = std::make_unique<kv::StagingDatabase>(stagingFile, kPassword);
            staged = std::make_unique<kv::StagingQuery>(db.get());
            staged->setSql(QStringLiteral("select * from TAB_BIG_GOODS"));
            staged->open();
        },
        [&] {
            namespace up = kv::BigGoodsUpload;
            PhaseClock phases;
            const up::ProgressFn progress = [&phases](up::Phase phase, int, int) { phases.enter(int(phase)); };
            phases.enter(int(up::Phase::Recheck));
            kv::StagingQuery &query = *staged;
            kv::ClientDataSet buffer, errors, scans, command, signCheck;
            for (kv::ClientDataSet *c : {&buffer, &errors, &command, &signCheck})
                c->setRemoteServer(server.get());
            scans.createDataSet({{QStringLiteral("BILL_CODE"), kv::FieldType::String, 20},
                                 {QStringLiteral("SCAN_DATE"), kv::FieldType::DateTime}});
            kv::SignedForLookup signs(signCheck);
            signs.prefetch(up::stagedBillCodes(query));

            const QDateTime now = server->serverTime();
            query.beforePost = [&](kv::DataSet &rec) {
                kv::EntryInputs in;
                in.caption = QStringLiteral("大货录单");
                in.offline = QString(kv::kOfflineConnected);
                in.billRule = QStringLiteral("^[0-9]{12}$");
                in.loginSiteType = QStringLiteral("一级网点");
                in.site = in.ownerSite = QStringLiteral("网点0");
                in.employeeName = QStringLiteral("王建国");
                in.piecesText = rec.fieldByName(QStringLiteral("PIECE_NUMBER"))->asString();
                in.typeBoxText = QStringLiteral("超重");
                in.sendDate = in.now = now;
                in.recheck = true;
                if (auto refusal = kv::applySiteEntryRules(rec, in, directory, &signs, &price))
                    qFatal("upload10k: a staged record was refused: %s", qPrintable(refusal->text));
            };
            const kv::DataSet::ControlsDisabled still(query);
            const up::Profile profile = up::siteProfile();
            const up::Datasets ds{&query, &buffer, &errors, &scans, &command};
            up::recheck(ds, profile, [&] { query.post(); }, progress);
            up::loadFirstScans(ds, profile, up::stagedBillCodes(query), progress);
            const auto out = up::copyApplyAndClean(ds, profile, now, progress);
            phases.stop();
            if (out.saved != kRecords || query.recordCount() != 0 || !out.cleanUpError.isEmpty())
                qFatal("upload10k: %d saved, %d left staged", out.saved, query.recordCount());
            runs.push_back(phases);
        });

    // The reference: the same rows straight into the server table through one prepared insert
    // in one transaction. The rows are made before the clock starts.
    std::vector<ReferenceRow> rows;
    const auto prepareReference = [&] {
        freshServer();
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
    staged.reset();
    db.reset();
    server.reset();

    printPhases("upload10k", runs, reference, referenceCpu);
    std::printf("peak_rss_mib upload10k %.1f\n", kvbench::peakRssMiB());
    std::fflush(stdout);
    return ours / reference;
}

kvbench::RegisterScenario reg(QStringLiteral("upload10k"), upload10k);

} // namespace
