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

// One row as libpq hands it over, its values made into what they are.
struct RawRow {
    QString text[14];
    double number[12];
};


bool isNumberType(Oid type) { return type == 20 || type == 21 || type == 23 || type == 700 || type == 701 || type == 1700; }

double query200kPg()
{
    const QString connection = kvbench::postgresOrSkip("query200k-pg");
    auto admin = std::make_unique<kv::PgServer>(connection);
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
            const qint64 before = kvbench::statusBytes("VmRSS:");
            kvbench::resetPeakRss();
            kv::QueryWindowParts::reopen(window->cdsQuery, sql);
            kv::DBGrid *grid = window->DataView1->DataViewGrid;
            for (kv::GridColumn *c : grid->columns())
                (void)grid->footerText(c, 1);
            QApplication::processEvents();
            ourRows = window->cdsQuery->recordCount();
            peakBytes = std::max(peakBytes, kvbench::statusBytes("VmHWM:") - before);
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
            rawBytes += kvbench::textBytes(s);

    std::printf("memory query200k-pg peak %.1f MiB, raw rows %.1f MiB, ratio %.2f\n", double(peakBytes) / 1048576.0,
                double(rawBytes) / 1048576.0, double(peakBytes) / double(rawBytes));
    std::printf("times query200k-pg ours=%.0fms reference=%.0fms\n", ours * 1000, reference * 1000);
    std::fflush(stdout);
    return ours / reference;
}

kvbench::RegisterScenario reg(QStringLiteral("query200k-pg"), query200kPg);

} // namespace
