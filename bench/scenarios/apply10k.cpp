// Applying 10,000 inserted rows through a client dataset, against a raw prepared-insert loop of
// the same rows in one transaction on the same engine.
#include <QTemporaryDir>
#include <vector>
#include <sqlcipher/sqlite3.h>

#include "Scenario.h"
#include "data/ClientDataSet.h"
#include "server/SqliteServer.h"

namespace {

// The row count that both sides insert.
constexpr int kRows = 10000;
// BILL_CODE is the primary key, so every run needs an empty table; fresh supplies it as a new
// file.
const char *kTable = "create table T (BILL_CODE varchar(20) primary key, SEND_DATE date, WEIGHT float, "
                     "PIECE_NUMBER integer, SEND_SITE varchar(30), DISPATCH_SITE varchar(30), "
                     "BIG_GOODS_FEE float, REMARK varchar(100))";

kv::Row rowFor(int i)
{
    // The columns follow kTable's order, which the dataset's field indexes rely on, e.g. i = 7
    // gives code 880000000007, weight 37.5, 2 pieces and fee 12.5.
    return {QString::number(880000000000LL + i), QDateTime(QDate(2026, 12, 1), QTime(8, 0)).addSecs(i),
            30.5 + i % 50, qlonglong(1 + i % 3), QStringLiteral("杭州网点"), QStringLiteral("上海网点"),
            12.5 + i % 7, QStringLiteral(" ")};
}

double apply10k()
{
    QTemporaryDir dir;
    int round = 0;
    std::unique_ptr<kv::SqliteServer> server;
    std::unique_ptr<kv::ClientDataSet> cds;

    // Each round opens a new file (db0, db1, …), so one run's rows never collide with the next
    // run's keys.
    const auto fresh = [&] {
        // The dataset is dropped first because it points at the server about to be replaced.
        cds.reset();
        server = std::make_unique<kv::SqliteServer>(dir.filePath(QStringLiteral("db%1.sqlite").arg(round++)));
        server->executeScript(QString::fromUtf8(kTable));
    };

    const double ours = kvbench::medianSeconds(
        3,
        [&] {
            fresh();
            cds = std::make_unique<kv::ClientDataSet>();
            cds->setRemoteServer(server.get());
            // The always-false filter opens the dataset with the table's columns and no rows.
            cds->setCommandText(QStringLiteral("select * from T where 1=2"));
            cds->open();
            // The 10,000 appends happen in the untimed setup, so the clock sees only applyUpdates.
            for (int i = 0; i < kRows; ++i) {
                cds->append();
                const kv::Row r = rowFor(i);
                for (int f = 0; f < r.size(); ++f)
                    cds->field(f)->setValue(r[f]);
                cds->post();
            }
        },
        [&] {
            // A non-zero result counts refused rows; the scenario stops rather than report a ratio
            // for partial work.
            if (cds->applyUpdates(-1) != 0)
                qFatal("apply10k: rows were refused");
        });

    // The reference binds ready-made engine values: the rows are turned into UTF-8 and ISO
    // date texts before its clock starts, so it times only the engine's own insert work.
    struct RawRow {
        QByteArray code, date, sendSite, dispatchSite, remark;
        double weight, fee;
        qlonglong pieces;
    };
    std::vector<RawRow> raw;
    raw.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        const kv::Row r = rowFor(i);
        raw.push_back({r[0].toString().toUtf8(),
                       r[1].toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8(),
                       r[4].toString().toUtf8(), r[5].toString().toUtf8(), r[7].toString().toUtf8(),
                       r[2].toDouble(), r[6].toDouble(), r[3].toLongLong()});
    }
    // SQLITE_STATIC is enough because each bound text stays alive in raw until after its step.
    const auto text = [](sqlite3_stmt *st, int i, const QByteArray &v) {
        sqlite3_bind_text(st, i, v.constData(), int(v.size()), SQLITE_STATIC);
    };
    // fresh alone is the setup here, so the reference also starts on an empty table in a new file.
    const double reference = kvbench::medianSeconds(3, fresh, [&] {
        sqlite3 *db = server->handle();
        sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db,
                           "insert into T (BILL_CODE,SEND_DATE,WEIGHT,PIECE_NUMBER,SEND_SITE,DISPATCH_SITE,"
                           "BIG_GOODS_FEE,REMARK) values (?,?,?,?,?,?,?,?)",
                           -1, &st, nullptr);
        for (const RawRow &r : raw) {
            text(st, 1, r.code);
            text(st, 2, r.date);
            sqlite3_bind_double(st, 3, r.weight);
            sqlite3_bind_int64(st, 4, r.pieces);
            text(st, 5, r.sendSite);
            text(st, 6, r.dispatchSite);
            sqlite3_bind_double(st, 7, r.fee);
            text(st, 8, r.remark);
            if (sqlite3_step(st) != SQLITE_DONE)
                qFatal("apply10k: reference insert failed");
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    });
    // The dataset goes before the server it points at.
    cds.reset();
    server.reset();
    // Above 1 means the dataset apply is slower than the raw loop.
    return ours / reference;
}

kvbench::RegisterScenario reg(QStringLiteral("apply10k"), apply10k);

} // namespace
