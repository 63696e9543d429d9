// The center entry's upload of 10,000 staged big-goods records, end to end on the embedded
// server: the re-check of every record with the center's validation and pricing, the first-scan
// lookup at the distribution center, the copy into the upload buffer as proxy entries, the apply
// and the clean-up of the staging store. The reference is a raw prepared-insert loop of the same
// rows into the server table, in one transaction, on values prepared before its clock starts.
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlcipher/sqlite3.h>

#include <QScopeGuard>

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
#include "server/SqliteServer.h"
#include "staging/StagingDatabase.h"
#include "staging/StagingQuery.h"

namespace {

constexpr int kRecords = 10000;
const QString kPassword = QStringLiteral("bench-password");

QString codeOf(int i) { return QStringLiteral("89%1").arg(i, 10, 10, QLatin1Char('0')); }

// One staged record as the center window leaves it: a first-level sending site (a second-level
// one was booked under its superior when typed), validated and priced.
struct StagedRow {
    QString code, address, dispatchSite, sendSite, sendCenter, dispatchCenter, underling, type;
    double weight, bigFee, centerFee, dispatchFee;
};

QVector<StagedRow> stagedRows()
{
    QVector<StagedRow> rows;
    rows.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        const int site = 3 + i % 397;
        const bool second = site % 3 == 2;
        const int dispatch = second ? site - 2 : site;
        const int sender = (i * 7) % 397 / 3 * 3; // a first-level site
        const double weight = 81.0 + i % 40;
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
    kv::StagingDatabase db(file, kPassword);
    kv::CenterEntryStaging::prepareCenterTable(db);
    kv::StagingDatabase::Transaction tx(db);
    kv::StagingDatabase::Statement ins(
        db, QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, ACCEPT_ADDRESS, "
                           "DISPATCH_SITE, SEND_SITE, REGISTER_MAN, SEND_FINANCE_CENTER, DISPATCH_FINANCE_CENTER, "
                           "DISPATCH_UNDERLING_SITE, DISPATCH_FEE, BIG_GOODS_FEE, REGISTER_DATE, REGISTER_SITE, REMARK, "
                           "CENTER_ACCEPT_FEE, Big_Goods_Type) values (?,?,?,1,?,?,?,?,?,?,?,?,?,?,?,' ',?,?)"));
    for (const StagedRow &r : rows) {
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
    QTemporaryDir dir;
    const QString schema = QStringLiteral(KV_SOURCE_DIR "/host/schema/server_schema.sql");
    auto sites = kvbench::siteupload::siteList();
    const kv::SiteDirectory directory(*sites);
    const kv::PriceFunction price(&kvbench::siteupload::prices());
    const QVector<StagedRow> rows = stagedRows();
    int round = 0;
    std::unique_ptr<kv::SqliteServer> server;
    std::unique_ptr<kv::StagingDatabase> db;
    std::unique_ptr<kv::StagingQuery> staged;
    // The window's own datasets, made with the window (the center window has the site window's).
    std::unique_ptr<kvbench::siteupload::WindowDatasets> window;
    qint64 readStamp = -1;
    std::vector<kvbench::PhaseClock> runs;

    const auto freshServer = [&] {
        server = std::make_unique<kv::SqliteServer>(dir.filePath(QStringLiteral("server%1.db").arg(round++)));
        server->executeScriptFile(schema);
        server->startTransaction();
        for (int i = 0; i < kRecords; i += 7)
            server->execute(QStringLiteral("insert into TAB_SCAN_COME (BILL_CODE, SCAN_DATE, SCAN_SITE) values (?, ?, ?)"),
                            {codeOf(i), QStringLiteral("2026-12-12 10:00:00"), QStringLiteral("上海分拨中心")});
        for (int i = 0; i < kRecords; i += 101)
            server->execute(QStringLiteral("insert into TAB_SIGN (BILL_CODE, SIGN_DATE, RECORD_SITE) values (?, ?, ?)"),
                            {codeOf(i), QStringLiteral("2026-12-12 11:00:00"), QStringLiteral("网点%1").arg(3 + i % 397)});
        server->commit();
    };

    const double ours = kvbench::medianSeconds(
        3,
        [&] {
            window.reset(); // the last window's datasets go before its server
            freshServer();
            const QString file = dir.filePath(QStringLiteral("staging%1/LocalData/LocalData.mdb").arg(round));
            stageRecords(file, rows);
            // The window keeps its staging connection open for its life.
            staged.reset();
            db = std::make_unique<kv::StagingDatabase>(file, kPassword);
            staged = std::make_unique<kv::StagingQuery>(db.get());
            staged->setSql(QStringLiteral("select * from TAB_BIG_GOODS "));
            readStamp = kv::CenterEntryStaging::otherWritersStamp(*db);
            staged->open();
            window = std::make_unique<kvbench::siteupload::WindowDatasets>(*server);
        },
        [&] {
            namespace up = kv::BigGoodsUpload;
            kvbench::PhaseClock phases;
            const up::ProgressFn progress = [&phases](up::Phase phase, int, int) { phases.enter(int(phase)); };
            phases.enter(int(up::Phase::Recheck));
            kv::StagingQuery &query = *staged;
            // The upload reads the store again when another connection wrote to it, as the window does.
            if (kv::CenterEntryStaging::otherWritersStamp(*db) != readStamp) {
                query.close();
                query.open();
            }
            kv::SignedForLookup signs(window->signCheck);
            signs.prefetch(kv::BigGoodsUpload::stagedBillCodes(query));

            const QDateTime now = server->serverTime();
            QString lastSendSite;
            kv::Field *sendSite = query.fieldByName(QStringLiteral("SEND_SITE"));
            kv::Field *address = query.fieldByName(QStringLiteral("ACCEPT_ADDRESS"));
            query.beforePost = [&](kv::DataSet &rec) {
                kv::CenterEntryInputs in;
                in.caption = QStringLiteral("大货中心代理录入");
                in.offline = QString(kv::kOfflineConnected);
                in.billRule = QStringLiteral("^[0-9]{12}$");
                in.employeeName = QStringLiteral("李中心");
                in.site = QStringLiteral("上海转运中心");
                in.sendSiteText = sendSite->asString();
                in.typeBoxText = QStringLiteral("超重");
                in.sendDate = in.now = now;
                in.recheck = true;
                if (auto refusal = kv::applyCenterEntryRules(rec, in, directory, &signs, &price, lastSendSite))
                    qFatal("centerupload10k: a staged record was refused: %s", qPrintable(refusal->text));
            };
            const kv::BigGoodsUpload::Profile profile = kv::CenterEntryUpload::profile();
            const kv::BigGoodsUpload::Datasets ds{&query, &window->buffer, &window->errors, &window->scans,
                                                  &window->command};
            {
                kv::DataSet::ControlsDisabled still(query);
                kv::BigGoodsUpload::recheck(ds, profile, [&] {
                    if (kv::CenterEntryUpload::heldBack(address->asString()))
                        query.cancel();
                    else
                        query.post();
                }, progress);
            }
            kv::BigGoodsUpload::loadFirstScans(ds, profile, kv::BigGoodsUpload::stagedBillCodes(query), progress);
            const auto out = kv::BigGoodsUpload::copyApplyAndClean(ds, profile, now, progress);
            phases.stop();
            runs.push_back(phases);
            if (out.saved != kRecords || query.recordCount() != 0)
                qFatal("centerupload10k: %d saved, %d left staged", out.saved, query.recordCount());
        });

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
    const QByteArray date = QByteArrayLiteral("2026-12-12 09:00:00");
    const QByteArray clerk = QStringLiteral("李中心").toUtf8(),
                     registerSite = QStringLiteral("上海转运中心").toUtf8();
    std::vector<double> referenceCpus;
    const double reference = kvbench::medianSeconds(3, [&] {
        window.reset();
        freshServer();
    }, [&] {
        const double cpuStart = kvbench::PhaseClock::cpuNow();
        const auto cpuTaken = qScopeGuard([&] { referenceCpus.push_back(kvbench::PhaseClock::cpuNow() - cpuStart); });
        sqlite3 *h = server->handle();
        sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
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
    std::sort(referenceCpus.begin(), referenceCpus.end());
    kvbench::printPhases("centerupload10k", runs, reference, referenceCpus[referenceCpus.size() / 2]);
    window.reset();
    staged.reset();
    db.reset();
    server.reset();
    std::fprintf(stderr, "peak_rss_mib centerupload10k %.1f\n", kvbench::peakRssMiB());
    return ours / reference;
}

kvbench::RegisterScenario reg(QStringLiteral("centerupload10k"), centerUpload10k);

} // namespace
