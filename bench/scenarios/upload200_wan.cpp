// A site far from the server: the site entry window uploads 200 staged records, and the center
// query window lists one day, against PostgreSQL through a loopback relay that holds every
// packet back 15 ms each way (30 ms round trips). Prints the round trips and the time of each:
//   roundtrips upload200-wan N
//   times upload200-wan upload=…ms query=…ms query_roundtrips=…
// and as its ratio the upload's time over the reference: COPY of the same 200 rows through the
// same relay on a connection opened before the clock starts (one round trip for the COPY, one
// for its end).
//
// The server is the one KV_PG_TEST names; without it the scenario is skipped.
#include <libpq-fe.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QScopeGuard>
#include <cstdio>

#include "EntryWindowBench.h"
#include "Scenario.h"
#include "SiteUploadFixture.h"
#include "queries/Ufrm_CenterQuery.h"
#include "server/PgServer.h"
#include "support/LoopbackRelay.h"
#include "ui/DBDateTimeEdit.h"
#include "util/Error.h"

namespace {

using namespace kvbench::siteupload;

constexpr int kUploaded = 200;
constexpr int kDelayMs = 15;

int portOf(const QString &connection)
{
    for (const QString &part : connection.split(u' ', Qt::SkipEmptyParts))
        if (part.startsWith(QLatin1String("port=")))
            return part.mid(5).toInt();
    return 5432;
}

double upload200Wan()
{
    const QString connection = kvbench::postgresOrSkip("upload200-wan");
    kvbench::EntryWindowBench bench(QStringLiteral("frm_biggoodInput"),
                                    {QStringLiteral("网点0"), QStringLiteral("财务中心0"), QStringLiteral("王建国")},
                                    kvtest::Engine::Postgres);
    seedScansAndSignatures(bench.server());
    kvtest::LoopbackRelay relay("127.0.0.1", portOf(connection));
    relay.setDelayEachWay(kDelayMs);
    const QString far = kvtest::postgresConnectionStringVia(relay.port());
    std::unique_ptr<kv::PgServer> wan = bench.host().testServer().openAnotherPg(kv::PgServer::Limits(), far);

    // --- the upload, through the window on the far connection
    stageRecords(bench.freshStore(), kUploaded);
    bench.open(wan.get());
    const quint64 before = wan->traffic().roundTrips;
    kvbench::PhaseClock phases;
    bench.upload(phases, kUploaded);
    const quint64 uploadTrips = wan->traffic().roundTrips - before;
    const double uploadSeconds = phases.total();
    bench.close();

    // --- the center query of one day, through its window on the same connection
    bench.host().exec(QStringLiteral("frm_CenterQuery111"), wan.get());
    auto *query = qobject_cast<kv::Tfrm_CenterQuery *>(bench.host().moduleWindow(QStringLiteral("frm_CenterQuery")));
    if (!query)
        qFatal("upload200-wan: the center query window did not open");
    query->ehStartDate->setText(QStringLiteral("2026-12-12 00:00:00"));
    query->ehEndDate->setText(QStringLiteral("2026-12-12 23:59:59"));
    const quint64 queryBefore = wan->traffic().roundTrips;
    QElapsedTimer queryClock;
    queryClock.start();
    QMetaObject::invokeMethod(query->Button1, "click");
    const double querySeconds = double(queryClock.nsecsElapsed()) / 1e9;
    const quint64 queryTrips = wan->traffic().roundTrips - queryBefore;
    bench.host().closeByHost(query);

    // --- the reference: COPY of the same rows through the relay
    bench.server().execute(QStringLiteral("truncate TAB_BIG_GOODS"));
    PGconn *raw = PQconnectdb(far.toUtf8().constData());
    const auto closeRaw = qScopeGuard([raw] { PQfinish(raw); });
    if (PQstatus(raw) != CONNECTION_OK)
        qFatal("upload200-wan: the reference cannot connect: %s", PQerrorMessage(raw));
    const QByteArray copy = QByteArrayLiteral("COPY ") + bench.host().testServer().schemaName().toUtf8() +
                            ".TAB_BIG_GOODS (BILL_CODE,SEND_DATE,WEIGHT,SEND_SITE,DISPATCH_SITE) FROM STDIN";
    std::vector<QByteArray> lines;
    for (int i = 0; i < kUploaded; ++i)
        lines.push_back((codeOf(i) + QStringLiteral("\t2026-12-12 09:00:00\t%1\t网点0\t网点%2\n").arg(81 + i % 40).arg(3 + i % 397))
                            .toUtf8());
    QElapsedTimer referenceClock;
    referenceClock.start();
    PGresult *started = PQexec(raw, copy.constData());
    if (PQresultStatus(started) != PGRES_COPY_IN)
        qFatal("upload200-wan: COPY did not start: %s", PQerrorMessage(raw));
    PQclear(started);
    for (const QByteArray &line : lines)
        PQputCopyData(raw, line.constData(), int(line.size()));
    PQputCopyEnd(raw, nullptr);
    while (PGresult *r = PQgetResult(raw))
        PQclear(r);
    const double reference = double(referenceClock.nsecsElapsed()) / 1e9;

    std::printf("roundtrips upload200-wan %llu\n", static_cast<unsigned long long>(uploadTrips));
    std::printf("times upload200-wan upload=%.0fms query=%.0fms query_roundtrips=%llu reference=%.0fms\n",
                uploadSeconds * 1000, querySeconds * 1000, static_cast<unsigned long long>(queryTrips), reference * 1000);
    std::printf("phases upload200-wan");
    for (int p = 0; p < kvbench::PhaseClock::kPhases; ++p)
        std::printf(" %s=%.0fms", kvbench::kPhaseNames[p], phases.seconds[p] * 1000);
    std::printf("\n");
    std::fflush(stdout);
    return uploadSeconds / reference;
}

kvbench::RegisterScenario reg(QStringLiteral("upload200-wan"), upload200Wan);

} // namespace
