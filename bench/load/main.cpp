// korvane-load [--workstations N] [--seconds S]: N workstation processes on one PostgreSQL
// server for S seconds. Each uploads batches of new waybills of its own, edits its own waybills
// again and again, and now and then edits one of a few waybills every workstation shares, all
// through the change-log apply the windows use (an upload applies with no refusal limit; an edit
// applies with the center windows' check fields, refused whole on a conflict). At the end the
// runner compares the server with what every workstation was told it saved, and prints
//   workstations N seconds S saves X per_second Y conflicts C deadlocks D failures F lost L
// where lost counts waybills a workstation saved that are missing or hold other values (must
// be 0). The server is the one KV_PG_TEST names; the run works in a schema of its own and drops
// it at the end.
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <cstdio>
#include <unistd.h>

#include "center/CenterSave.h"
#include "data/ClientDataSet.h"
#include "server/PgServer.h"
#include "util/Error.h"

namespace {

constexpr int kUploadBatch = 20;
constexpr int kEditBatch = 5;
constexpr int kSharedWaybills = 4;

QString sharedCode(int i) { return QStringLiteral("S%1").arg(i, 11, 10, QLatin1Char('0')); }

QString schemaFile()
{
    QFile file(QStringLiteral(KV_SOURCE_DIR "/host/schema/server_schema_pg.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw kv::Error(QStringLiteral("cannot read the schema: %1").arg(file.errorString()));
    return QString::fromUtf8(file.readAll());
}

// What one workstation did, and what it was told it saved: waybill -> weight.
struct Tally {
    int saves = 0, conflicts = 0, deadlocks = 0, failures = 0;
    QHash<QString, double> saved;
};

bool isDeadlock(const kv::Error &e) { return e.message().contains(QLatin1String("deadlock")); }

// One save through the apply; a refusal is a conflict (a stale read), a failure is counted by kind.
bool save(kv::ClientDataSet &ds, int maxErrors, Tally &t)
{
    QString refusal;
    ds.onReconcileError = [&](kv::ClientDataSet &, const kv::ServerError &e, kv::UpdateKind) {
        refusal = e.message();
        return kv::ReconcileAction::Skip;
    };
    const auto restore = qScopeGuard([&] { ds.onReconcileError = nullptr; });
    try {
        if (ds.applyUpdates(maxErrors) == 0) {
            ++t.saves;
            return true;
        }
        ++t.conflicts;
    } catch (const kv::Error &e) {
        if (isDeadlock(e))
            ++t.deadlocks;
        else
            ++t.failures;
        std::fprintf(stderr, "workstation: %s\n", qPrintable(e.message()));
    }
    return false;
}

void openQuery(kv::ClientDataSet &ds, kv::PgServer &server, const QString &where)
{
    ds.close();
    ds.setRemoteServer(&server);
    ds.setCommandText(QStringLiteral("select * from TAB_BIG_GOODS where ") + where);
    ds.setUpdateCheckFields(kv::centerSaveCheckFields());
    ds.open();
}

int runWorkstation(int number, const QString &schema, int seconds, const QString &out)
{
    kv::PgServer server(qEnvironmentVariable("KV_PG_TEST"), QString(), schema);
    Tally t;
    QStringList mine;
    int serial = 0;
    QElapsedTimer clock;
    clock.start();
    auto *rng = QRandomGenerator::global();
    kv::ClientDataSet ds;
    while (clock.elapsed() < qint64(seconds) * 1000) {
        // Upload a batch of new waybills.
        openQuery(ds, server, QStringLiteral("1=0"));
        QHash<QString, double> batch;
        for (int i = 0; i < kUploadBatch; ++i) {
            const QString code = QStringLiteral("W%1%2").arg(number, 2, 10, QLatin1Char('0')).arg(++serial, 9, 10, QLatin1Char('0'));
            const double weight = 40 + serial % 60;
            ds.append();
            ds.fieldByName(QStringLiteral("BILL_CODE"))->setAsString(code);
            ds.fieldByName(QStringLiteral("SEND_DATE"))->setAsDateTime(QDateTime(QDate(2026, 12, 12), QTime(9, 0)));
            ds.fieldByName(QStringLiteral("WEIGHT"))->setAsFloat(weight);
            ds.fieldByName(QStringLiteral("PIECE_NUMBER"))->setAsInteger(1);
            ds.fieldByName(QStringLiteral("SEND_SITE"))->setAsString(QStringLiteral("网点%1").arg(number));
            ds.fieldByName(QStringLiteral("DISPATCH_SITE"))->setAsString(QStringLiteral("网点%1").arg(serial % 50));
            ds.post();
            batch.insert(code, weight);
        }
        if (save(ds, -1, t)) {
            for (auto it = batch.cbegin(); it != batch.cend(); ++it)
                t.saved.insert(it.key(), it.value());
            mine << batch.keys();
        }

        // Edit some of its own waybills, read afresh.
        if (!mine.isEmpty()) {
            QStringList codes;
            for (int i = 0; i < kEditBatch; ++i)
                codes << QLatin1Char('\'') + mine.at(rng->bounded(int(mine.size()))) + QLatin1Char('\'');
            openQuery(ds, server, QStringLiteral("BILL_CODE in (%1)").arg(codes.join(u',')));
            QHash<QString, double> edited;
            for (ds.first(); !ds.eof(); ds.next()) {
                const double weight = 100 + rng->bounded(900) / 10.0;
                ds.edit();
                ds.fieldByName(QStringLiteral("WEIGHT"))->setAsFloat(weight);
                ds.fieldByName(QStringLiteral("REMARK"))->setAsString(QStringLiteral("第%1次").arg(t.saves));
                ds.post();
                edited.insert(ds.fieldByName(QStringLiteral("BILL_CODE"))->asString(), weight);
            }
            if (save(ds, 0, t))
                for (auto it = edited.cbegin(); it != edited.cend(); ++it)
                    t.saved.insert(it.key(), it.value());
        }

        // Now and then one of the shared waybills: the workstations meet there.
        if (rng->bounded(4) == 0) {
            openQuery(ds, server, QStringLiteral("BILL_CODE = '%1'").arg(sharedCode(rng->bounded(kSharedWaybills))));
            if (!ds.isEmpty()) {
                ds.edit();
                ds.fieldByName(QStringLiteral("WEIGHT"))->setAsFloat(ds.fieldByName(QStringLiteral("WEIGHT"))->asFloat() + 1);
                ds.post();
                QThread::msleep(rng->bounded(20)); // a clerk's moment between reading and saving
                save(ds, 0, t);
            }
        }
    }

    QFile file(out);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return 1;
    QTextStream s(&file);
    s << "tally " << t.saves << ' ' << t.conflicts << ' ' << t.deadlocks << ' ' << t.failures << '\n';
    for (auto it = t.saved.cbegin(); it != t.saved.cend(); ++it)
        s << it.key() << ' ' << QString::number(it.value(), 'g', 17) << '\n';
    return 0;
}

int runLoad(int workstations, int seconds)
{
    const QString connection = qEnvironmentVariable("KV_PG_TEST");
    if (connection.isEmpty()) {
        std::printf("skipped load: no PostgreSQL server configured (KV_PG_TEST is not set; "
                    "eval \"$(scripts/pg-test-server start)\" starts one)\n");
        return 0;
    }
    const QString schema = QStringLiteral("kvload_%1").arg(::getpid());
    kv::PgServer admin(connection);
    admin.execute(QStringLiteral("drop schema if exists %1 cascade").arg(schema));
    admin.execute(QStringLiteral("create schema %1").arg(schema));
    const auto drop = qScopeGuard([&] {
        try {
            admin.execute(QStringLiteral("drop schema if exists %1 cascade").arg(schema));
        } catch (const kv::Error &) {
        }
    });
    kv::PgServer server(connection, QString(), schema);
    server.executeScript(schemaFile());
    for (int i = 0; i < kSharedWaybills; ++i)
        server.execute(QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER) values (?, ?, 50, 1)"),
                       {sharedCode(i), QDateTime(QDate(2026, 12, 12), QTime(9, 0))});

    QTemporaryDir folder;
    std::vector<std::unique_ptr<QProcess>> processes;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < workstations; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--worker"), QString::number(i), QStringLiteral("--schema"), schema, QStringLiteral("--seconds"),
                  QString::number(seconds), QStringLiteral("--out"), folder.filePath(QStringLiteral("w%1").arg(i))});
        processes.push_back(std::move(p));
    }
    int crashed = 0;
    for (auto &p : processes) {
        p->waitForFinished(-1);
        crashed += p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0;
    }
    const double elapsed = double(clock.elapsed()) / 1000.0;

    Tally all;
    QHash<QString, double> expected;
    for (int i = 0; i < workstations; ++i) {
        QFile file(folder.filePath(QStringLiteral("w%1").arg(i)));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            ++crashed;
            continue;
        }
        QTextStream s(&file);
        const QStringList tally = s.readLine().split(u' ');
        if (tally.size() == 5) {
            all.saves += tally[1].toInt();
            all.conflicts += tally[2].toInt();
            all.deadlocks += tally[3].toInt();
            all.failures += tally[4].toInt();
        }
        for (QString line = s.readLine(); !line.isNull(); line = s.readLine()) {
            const QStringList parts = line.split(u' ');
            if (parts.size() == 2)
                expected.insert(parts[0], parts[1].toDouble());
        }
    }
    QHash<QString, double> onServer;
    for (const kv::Row &r : server.open(QStringLiteral("select BILL_CODE, WEIGHT from TAB_BIG_GOODS")).rows)
        onServer.insert(r[0].toString(), r[1].toDouble());
    int lost = 0;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const auto found = onServer.constFind(it.key());
        lost += found == onServer.cend() || *found != it.value();
    }
    std::printf("workstations %d seconds %d saves %d per_second %.1f records %lld conflicts %d deadlocks %d failures %d "
                "crashed %d lost %d\n",
                workstations, seconds, all.saves, all.saves / elapsed, (long long)expected.size(), all.conflicts,
                all.deadlocks, all.failures, crashed, lost);
    return lost == 0 && crashed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto value = [&](const char *name, const QString &fallback) {
        const int at = int(args.indexOf(QString::fromLatin1(name)));
        return at > 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };
    try {
        const int seconds = value("--seconds", QStringLiteral("30")).toInt();
        if (args.contains(QStringLiteral("--worker")))
            return runWorkstation(value("--worker", QStringLiteral("0")).toInt(), value("--schema", QString()), seconds,
                                  value("--out", QString()));
        return runLoad(value("--workstations", QStringLiteral("20")).toInt(), seconds);
    } catch (const kv::Error &e) {
        std::fprintf(stderr, "korvane-load: %s\n", qPrintable(e.message()));
        return 1;
    }
}
