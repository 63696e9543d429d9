#include "ServerSetup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "HostSettings.h"
#include "server/PgServer.h"
#include "server/SqliteServer.h"
#include "util/Error.h"
#include "util/SqlText.h"

namespace kv {

namespace {

QString resourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("程序缺少数据库脚本 %1").arg(path));
    return QString::fromUtf8(file.readAll());
}

// The tables a script creates.
QStringList createdTables(const QString &script)
{
    static const QRegularExpression create(QStringLiteral(R"(CREATE\s+TABLE\s+IF\s+NOT\s+EXISTS\s+(\w+))"),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList tables;
    for (auto it = create.globalMatch(script); it.hasNext();)
        tables << it.next().captured(1);
    return tables;
}

} // namespace

void installServerSchema(ServerConnection &server, SqlEngine engine)
{
    const bool postgres = engine == SqlEngine::Postgres;
    const QString suffix = postgres ? QStringLiteral("_pg") : QString();
    const QStringList scripts{
        resourceText(QStringLiteral(":/korvane-host/schema/server_schema%1.sql").arg(suffix)),
        resourceText(QStringLiteral(":/korvane-host/schema/host_tables%1.sql").arg(suffix)),
    };
    if (!postgres) {
        // Both scripts create only what is missing, so they run on every start.
        for (const QString &script : scripts)
            server.executeScript(script);
        return;
    }
    QStringList missing;
    for (const QString &script : scripts) {
        for (const QString &table : createdTables(script)) {
            const ResultSet r = server.open(QStringLiteral("select to_regclass(%1) is null as missing")
                                                .arg(sqlQuote(table.toLower())));
            if (!r.rows.isEmpty() && r.rows[0][0].toBool())
                missing << table;
        }
    }
    // The collation the statements name when they order by a site (added after the first
    // servers were set up: an older server gets it by the same scripts).
    const ResultSet collation = server.open(QStringLiteral(
        "select count(*) from pg_collation c join pg_namespace n on n.oid = c.collnamespace "
        "where c.collname = 'pinyin' and n.nspname = any(current_schemas(true))"));
    if (!collation.rows.isEmpty() && collation.rows[0][0].toLongLong() == 0)
        missing << QStringLiteral("pinyin（排序规则）");
    if (missing.isEmpty())
        return;
    try {
        for (const QString &script : scripts)
            server.executeScript(script);
    } catch (const Error &e) {
        throw Error(QStringLiteral("服务器数据库缺少 %1，本用户也无法建立它们：%2\n"
                                   "请由数据库的所有者运行 server_schema_pg.sql 和 host_tables_pg.sql（见 README）。")
                        .arg(missing.join(QStringLiteral("、")), e.message()));
    }
}

std::unique_ptr<ServerConnection> openServer(const HostSettings &settings)
{
    if (settings.postgresServer()) {
        auto server = std::make_unique<PgServer>(settings.pgConnection, settings.serverPassword, QString(),
                                                 settings.serverLimits);
        installServerSchema(*server, SqlEngine::Postgres);
        return server;
    }
    if (settings.serverType != QLatin1String("embedded"))
        throw Error(QStringLiteral("设置中的服务器类型“%1”无法打开（可用：Connection=sqlite:文件 或 PostgreSQL 连接串）")
                        .arg(settings.serverType));
    const QString path = settings.databasePath();
    if (path != QLatin1String(":memory:"))
        QDir().mkpath(QFileInfo(path).absolutePath());
    auto server = std::make_unique<SqliteServer>(path);
    installServerSchema(*server, SqlEngine::Sqlite);
    return server;
}

} // namespace kv
