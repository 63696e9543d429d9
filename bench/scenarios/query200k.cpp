// The center query by dates returning 200,000 rows into its grid: the window's SQL text is sent,
// the rows are read into the client dataset, the grid's model is bound and the footers are
// computed and painted. The reference reads the same rows with one prepared select of the same
// text into plain structs (texts as Qt strings, numbers as numbers, as the engine hands them),
// in the same run. Beside the ratio the scenario prints the memory the query took at its peak
// and the bytes of the raw rows.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <sqlcipher/sqlite3.h>

#include "DemoDataQueries.h"
#include "Scenario.h"
#include "data/ClientDataSet.h"
#include "queries/QuerySql.h"
#include "queries/QueryWindowParts.h"
#include "queries/Ufrm_CenterQuery.h"
#include "frames/frame_DataView.h"
#include "server/OracleDialect.h"
#include "server/SqliteServer.h"

namespace {

constexpr int kRows = 200000;

// One row as the engine hands it over.
struct RawRow {
    QString text[14];
    double number[9];
    qint64 integer[3];
};

// The bytes a text takes in memory: its header and its characters.

double query200k()
{
    QTemporaryDir dir;
    kv::SqliteServer server(dir.filePath(QStringLiteral("server.db")));
    server.executeScriptFile(QStringLiteral(KV_SOURCE_DIR "/host/schema/server_schema.sql"));
    server.executeScriptFile(QStringLiteral(KV_SOURCE_DIR "/host/schema/host_tables.sql"));
    const QDateTime now(QDate(2026, 12, 31), QTime(20, 0));
    kv::addBulkBigGoods(server, kRows, now);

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
        qFatal("query200k: the query returned %d rows", ourRows);

    // --- reference: one prepared select into plain structs
    std::vector<RawRow> raw;
    qint64 rawBytes = 0;
    const QByteArray text = kv::translateOracleSql(sql, kv::SqlEngine::Sqlite).toUtf8();
    const double reference = kvbench::medianSeconds(
        3, [&] { std::vector<RawRow>().swap(raw); },
        [&] {
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(server.handle(), text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
                qFatal("query200k: reference prepare failed");
            const int n = sqlite3_column_count(st);
            raw.reserve(kRows);
            while (sqlite3_step(st) == SQLITE_ROW) {
                RawRow r;
                int t = 0, d = 0, i = 0;
                for (int c = 0; c < n; ++c) {
                    switch (sqlite3_column_type(st, c)) {
                    case SQLITE_INTEGER:
                        if (i < 3) r.integer[i++] = sqlite3_column_int64(st, c);
                        else if (d < 9) r.number[d++] = double(sqlite3_column_int64(st, c));
                        break;
                    case SQLITE_FLOAT:
                        if (d < 9) r.number[d++] = sqlite3_column_double(st, c);
                        break;
                    case SQLITE_TEXT:
                        if (t < 14)
                            r.text[t++] = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                                            sqlite3_column_bytes(st, c));
                        break;
                    default:
                        break;
                    }
                }
                raw.push_back(std::move(r));
            }
            sqlite3_finalize(st);
        });
    if (int(raw.size()) != kRows)
        qFatal("query200k: the reference read %d rows", int(raw.size()));
    rawBytes = qint64(raw.size()) * qint64(sizeof(RawRow));
    for (const RawRow &r : raw)
        for (const QString &s : r.text)
            rawBytes += kvbench::textBytes(s);

    std::printf("memory query200k peak %.1f MiB, raw rows %.1f MiB, ratio %.2f\n", double(peakBytes) / 1048576.0,
                double(rawBytes) / 1048576.0, double(peakBytes) / double(rawBytes));
    std::fflush(stdout);
    return ours / reference;
}

kvbench::RegisterScenario reg(QStringLiteral("query200k"), query200k);

} // namespace
