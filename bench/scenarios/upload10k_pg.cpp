// The upload of 10,000 staged big-goods records to a shared PostgreSQL server by the site entry
// window, as in upload10k: the signed-for prefetch and re-check, the first-scan lookup, the copy, the apply and
// the clean-up of the staging store, each phase timed on its own and with the round trips it
// made to the server. The reference is COPY of the same rows into the server table through
// libpq, on rows made before its clock starts, in the same run.
//
// The server is the one KV_PG_TEST names (a libpq connection string; the password from libpq's
// password file): the scenario works in a schema of its own there and drops it at the end.
// Without KV_PG_TEST the scenario is skipped.
#include <libpq-fe.h>

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <unistd.h>

#include "EntryWindowBench.h"
#include "Scenario.h"
#include "SiteUploadFixture.h"
#include "data/ClientDataSet.h"
#include "server/PgServer.h"
#include "staging/StagingDatabase.h"
#include "staging/StagingQuery.h"
#include "util/Error.h"

namespace {

using namespace kvbench::siteupload;

// The columns the reference copies: those the upload fills.
const char *const kCopyColumns =
    "BILL_CODE,SEND_DATE,WEIGHT,PIECE_NUMBER,ACCEPT_ADDRESS,DISPATCH_SITE,SEND_SITE,REGISTER_MAN,"
    "SEND_FINANCE_CENTER,DISPATCH_FINANCE_CENTER,DISPATCH_UNDERLING_SITE,DISPATCH_FEE,BIG_GOODS_FEE,SAVE_DATE,"
    "REGISTER_DATE,REGISTER_SITE,DISPATCH_POUNDAGE,SEND_POUNDAGE,CENTER_ACCEPT_FEE,BIG_GOODS_TYPE";

// Row i of the reference in COPY's text form (tab between values, a line per row).
QByteArray copyLine(int i)
{
    const int site = 3 + i % 397;
    const double weight = 81.0 + i % 40;
    const QStringList values{codeOf(i),
                             QStringLiteral("2026-12-12 09:00:00"),
                             QString::number(weight),
                             QStringLiteral("1"),
                             QStringLiteral("浦东大道%1号").arg(i),
                             QStringLiteral("网点%1").arg(site),
                             QStringLiteral("网点0"),
                             QStringLiteral("王建国"),
                             QStringLiteral("财务中心0"),
                             QStringLiteral("财务中心%1").arg(site % 12),
                             QStringLiteral("网点%1").arg(site),
                             QStringLiteral("0"),
                             QString::number(5.0 + weight * 0.8),
                             QStringLiteral("2026-12-12 09:30:00"),
                             QStringLiteral("2026-12-12 09:00:00"),
                             QStringLiteral("网点0"),
                             QStringLiteral("0"),
                             QStringLiteral("0"),
                             QString::number(5.0 + weight * 0.8),
                             QStringLiteral("超重")};
    return values.join(QLatin1Char('\t')).toUtf8() + '\n';
}

struct Traffic {
    quint64 roundTrips = 0;
    quint64 statements = 0;
};

double upload10kPg()
{
    const QString connection = kvbench::postgresOrSkip("upload10k-pg");
    // The window on a host whose server is a schema of its own on the PostgreSQL server, dropped
    // with the host.
    kvbench::EntryWindowBench bench(QStringLiteral("frm_biggoodInput"),
                           {QStringLiteral("网点0"), QStringLiteral("财务中心0"), QStringLiteral("王建国")},
                           kvtest::Engine::Postgres);
    auto &server = dynamic_cast<kv::PgServer &>(bench.server());
    const QString schemaName = bench.host().testServer().schemaName();

    // The server as a site finds it: no big goods of these waybills yet, some scans and
    // signatures, and the planner's statistics up to date.
    const auto freshServer = [&] {
        server.execute(QStringLiteral("truncate TAB_BIG_GOODS, TAB_SCAN_COME, TAB_SIGN"));
        seedScansAndSignatures(server);
        server.execute(QStringLiteral("analyze TAB_BIG_GOODS, TAB_SCAN_COME, TAB_SIGN"));
    };

    std::vector<PhaseClock> runs;
    std::vector<std::array<Traffic, PhaseClock::kPhases>> runTraffic;
    // The window's upload itself, from its start to its end (the clerk's question and the
    // result message are the clerk's time).
    kvbench::medianSeconds(
        3,
        [&] {
            bench.close();
            freshServer();
            stageRecords(bench.freshStore());
            bench.open();
        },
        [&] {
            PhaseClock phases;
            std::array<Traffic, PhaseClock::kPhases> traffic{};
            kv::PgServer::Traffic last = server.traffic();
            phases.onPhaseEnd = [&](int phase) {
                const kv::PgServer::Traffic now = server.traffic();
                traffic[phase].roundTrips += now.roundTrips - last.roundTrips;
                traffic[phase].statements += now.statements - last.statements;
                last = now;
            };
            bench.upload(phases, kRecords);
            runs.push_back(phases);
            runTraffic.push_back(traffic);
        });
    bench.close();
    const double ours = kvbench::medianTotal(runs);

    // The reference: COPY of the same rows into the emptied table, on a connection of its own
    // opened before the clock starts.
    PGconn *raw = PQconnectdb(connection.toUtf8().constData());
    const auto closeRaw = qScopeGuard([raw] { PQfinish(raw); });
    if (PQstatus(raw) != CONNECTION_OK)
        qFatal("upload10k-pg: the reference cannot connect: %s", PQerrorMessage(raw));
    const QByteArray copy = QByteArrayLiteral("COPY ") + schemaName.toUtf8() + ".TAB_BIG_GOODS (" + kCopyColumns +
                            ") FROM STDIN";
    std::vector<QByteArray> lines;
    const auto prepareReference = [&] {
        server.execute(QStringLiteral("truncate TAB_BIG_GOODS"));
        lines.clear();
        lines.reserve(kRecords);
        for (int i = 0; i < kRecords; ++i)
            lines.push_back(copyLine(i));
    };
    std::vector<double> referenceCpus;
    const double reference = kvbench::medianSeconds(3, prepareReference, [&] {
        const double cpuStart = PhaseClock::cpuNow();
        const auto cpuTaken = qScopeGuard([&] { referenceCpus.push_back(PhaseClock::cpuNow() - cpuStart); });
        PGresult *started = PQexec(raw, copy.constData());
        if (PQresultStatus(started) != PGRES_COPY_IN)
            qFatal("upload10k-pg: COPY did not start: %s", PQerrorMessage(raw));
        PQclear(started);
        for (const QByteArray &line : lines)
            if (PQputCopyData(raw, line.constData(), int(line.size())) != 1)
                qFatal("upload10k-pg: COPY data refused: %s", PQerrorMessage(raw));
        if (PQputCopyEnd(raw, nullptr) != 1)
            qFatal("upload10k-pg: COPY did not end: %s", PQerrorMessage(raw));
        PGresult *done = PQgetResult(raw);
        if (PQresultStatus(done) != PGRES_COMMAND_OK || qstrcmp(PQcmdTuples(done), "10000") != 0)
            qFatal("upload10k-pg: COPY failed: %s", PQerrorMessage(raw));
        PQclear(done);
        while (PGresult *more = PQgetResult(raw))
            PQclear(more);
    });
    std::sort(referenceCpus.begin(), referenceCpus.end());
    const double referenceCpu = referenceCpus[referenceCpus.size() / 2];

    // The phases and round trips of the run whose total is the median, beside the reference.
    std::vector<int> order(runs.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return runs[a].total() < runs[b].total(); });
    const int median = order[order.size() / 2];
    std::printf("phases upload10k-pg");
    for (int p = 0; p < PhaseClock::kPhases; ++p)
        std::printf(" %s=%.0fms(%.0f)", kPhaseNames[p], runs[median].seconds[p] * 1000, runs[median].cpuSeconds[p] * 1000);
    std::printf(" total=%.0fms reference=%.0fms(%.0f)\n", ours * 1000, reference * 1000, referenceCpu * 1000);
    Traffic total;
    std::printf("round_trips upload10k-pg");
    for (int p = 0; p < PhaseClock::kPhases; ++p) {
        const Traffic &t = runTraffic[median][p];
        std::printf(" %s=%llu", kPhaseNames[p], static_cast<unsigned long long>(t.roundTrips));
        total.roundTrips += t.roundTrips;
        total.statements += t.statements;
    }
    std::printf(" total=%llu statements=%llu per_record=%.4f\n", static_cast<unsigned long long>(total.roundTrips),
                static_cast<unsigned long long>(total.statements), double(total.roundTrips) / kRecords);
    std::printf("peak_rss_mib upload10k-pg %.1f\n", kvbench::peakRssMiB());
    std::fflush(stdout);
    return ours / reference;
}

kvbench::RegisterScenario reg(QStringLiteral("upload10k-pg"), upload10kPg);

} // namespace
