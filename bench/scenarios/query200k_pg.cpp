// The center query by dates returning 200,000 rows into its grid, as query200k, on a shared
// PostgreSQL server: the window's SQL text is sent, the rows are read into the client dataset,
// the grid's model is bound and the footers are computed. The reference reads the same rows with
// one libpq query of the same text into plain structs (texts as Qt strings, numbers as numbers),
// on a connection of its own, in the same run. Beside the ratio it prints the memory the query
// took at its peak against the bytes of the raw rows.
//
// The server is the one KV_PG_TEST names; the scenario works in a schema of its own there and
// drops it at the end. Without KV_PG_TEST the scenario is skipped.
#include <libpq-fe.h>

#include <QApplication>
#include <QFile>
#include <QScopeGuard>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "DemoDataQueries.h"
#include "Scenario.h"
#include "data/ClientDataSet.h"
#include "frames/frame_DataView.h"
#include "queries/QuerySql.h"
#include "queries/QueryWindowParts.h"
#include "queries/Ufrm_CenterQuery.h"
#include "server/OracleDialect.h"
#include "server/PgServer.h"
#include "ui/DBGrid.h"
#include "util/Error.h"

namespace {

constexpr int kRows = 200000;

qint64 statusBytes(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// One row as libpq hands it over, its values made into what they are.
struct RawRow {
    QString text[14];
    double number[12];
};

qint64 textBytes(const QString &s) { return s.isNull() ? 0 : qint64(sizeof(QArrayData)) + 8 + (s.size() + 1) * 2; }

bool isNumberType(Oid type) { return type == 20 || type == 21 || type == 23 || type == 700 || type == 701 || type == 1700; }

double query200kPg()
{
    const QString connection = qEnvironmentVariable("KV_PG_TEST").trimmed();
    if (connection.isEmpty())
        throw kvbench::Skipped{QStringLiteral("no PostgreSQL server configured (KV_PG_TEST is not set; "
                                              "eval \"$(scripts/pg-test-server start)\" starts a test server)")};
    std::unique_ptr<kv::PgServer> admin;
    try {
        admin = std::make_unique<kv::PgServer>(connection);
    } catch (const kv::Error &e) {
        if (qEnvironmentVariable("KV_PG_REQUIRED") == QLatin1String("1"))
            qFatal("query200k-pg: %s", qPrintable(e.message()));
        throw kvbench::Skipped{e.message()};
    }
    const QString schema = QStringLiteral("kvbench_query_%1").arg(::getpid());
    admin->execute(QStringLiteral("drop schema if exists %1 cascade").arg(schema));
    admin->execute(QStringLiteral("create schema %1").arg(schema));
    const auto dropSchema = qScopeGuard([&] {
        try {
            admin->execute(QStringLiteral("drop schema if exists %1 cascade").arg(schema));
        } catch (const kv::Error &) {
        }
    });
    kv::PgServer server(connection, QString(), schema);
    for (const char *file : {"server_schema_pg.sql", "host_tables_pg.sql"}) {
        QFile f(QStringLiteral(KV_SOURCE_DIR "/host/schema/") + QLatin1String(file));
        if (!f.open(QIODevice::ReadOnly))
            qFatal("query200k-pg: cannot read %s", file);
        server.executeScript(QString::fromUtf8(f.readAll()));
    }
    const QDateTime now(QDate(2026, 12, 31), QTime(20, 0));
    kv::addBulkBigGoods(server, kRows, now);
    server.execute(QStringLiteral("analyze"));

    kv::CenterQuery q;
    q.mode.dates = {now.addDays(-31), now};
    q.financeCenter = QStringLiteral("上海财务中心");
    const QString sql = kv::centerQuerySql(q);

    // --- ours: the window's dataset and grid
    qint64 peakBytes = 0;
    int ourRows = 0;
    std::unique_ptr<kv::Tfrm_CenterQuery> window;
    const double ours = kvbench::medianSeconds(
        3,
        [&] {
            window.reset();
            window = std::make_unique<kv::Tfrm_CenterQuery>();
            window->cdsQuery->setRemoteServer(&server);
            window->resize(1000, 600);
            window->show();
            QApplication::processEvents();
        },
        [&] {
            const qint64 before = statusBytes("VmRSS:");
            resetPeak();
            kv::QueryWindowParts::reopen(window->cdsQuery, sql);
            kv::DBGrid *grid = window->DataView1->DataViewGrid;
            for (kv::GridColumn *c : grid->columns())
                (void)grid->footerText(c, 1);
            QApplication::processEvents();
            ourRows = window->cdsQuery->recordCount();
            peakBytes = std::max(peakBytes, statusBytes("VmHWM:") - before);
        });
    window.reset();
    if (ourRows != kRows)
        qFatal("query200k-pg: the query returned %d rows", ourRows);

    // --- reference: one libpq query of the same text into plain structs
    PGconn *raw = PQconnectdb(connection.toUtf8().constData());
    const auto closeRaw = qScopeGuard([raw] { PQfinish(raw); });
    if (PQstatus(raw) != CONNECTION_OK)
        qFatal("query200k-pg: the reference cannot connect: %s", PQerrorMessage(raw));
    PQclear(PQexec(raw, QStringLiteral("SET search_path = %1").arg(schema).toUtf8().constData()));
    const QByteArray text = kv::translateOracleSql(sql, kv::SqlEngine::Postgres).toUtf8();
    std::vector<RawRow> rows;
    const double reference = kvbench::medianSeconds(
        3, [&] { std::vector<RawRow>().swap(rows); },
        [&] {
            PGresult *r = PQexec(raw, text.constData());
            if (PQresultStatus(r) != PGRES_TUPLES_OK)
                qFatal("query200k-pg: the reference query failed: %s", PQerrorMessage(raw));
            const int n = PQnfields(r), count = PQntuples(r);
            std::vector<bool> number(n);
            for (int c = 0; c < n; ++c)
                number[c] = isNumberType(PQftype(r, c));
            rows.reserve(count);
            for (int i = 0; i < count; ++i) {
                RawRow row;
                int t = 0, d = 0;
                for (int c = 0; c < n; ++c) {
                    if (PQgetisnull(r, i, c))
                        continue;
                    const char *v = PQgetvalue(r, i, c);
                    if (number[c]) {
                        if (d < 12)
                            row.number[d++] = std::strtod(v, nullptr);
                    } else if (t < 14) {
                        row.text[t++] = QString::fromUtf8(v, PQgetlength(r, i, c));
                    }
                }
                rows.push_back(std::move(row));
            }
            PQclear(r);
        });
    if (int(rows.size()) != kRows)
        qFatal("query200k-pg: the reference read %d rows", int(rows.size()));
    qint64 rawBytes = qint64(rows.size()) * qint64(sizeof(RawRow));
    for (const RawRow &r : rows)
        for (const QString &s : r.text)
            rawBytes += textBytes(s);

    std::printf("memory query200k-pg peak %.1f MiB, raw rows %.1f MiB, ratio %.2f\n", double(peakBytes) / 1048576.0,
                double(rawBytes) / 1048576.0, double(peakBytes) / double(rawBytes));
    std::printf("times query200k-pg ours=%.0fms reference=%.0fms\n", ours * 1000, reference * 1000);
    std::fflush(stdout);
    return ours / reference;
}

kvbench::RegisterScenario reg(QStringLiteral("query200k-pg"), query200kPg);

} // namespace
