#include "ServerSetup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "HostSettings.h"
#include "server/PgConnectionString.h"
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

QStringList missingServerObjects(ServerConnection &server)
{
    QStringList expected;
    for (const QString &script : {resourceText(QStringLiteral(":/korvane-host/schema/server_schema_pg.sql")),
                                  resourceText(QStringLiteral(":/korvane-host/schema/host_tables_pg.sql")),
                                  resourceText(QStringLiteral(":/korvane-host/schema/server_rights_pg.sql"))})
        expected << createdTables(script);
    // The clerks' own view of themselves: the host asks it who its login is.
    expected << QStringLiteral("KV_SESSION_CLERK");
    QStringList missing;
    for (const QString &table : std::as_const(expected)) {
        const ResultSet r = server.open(QStringLiteral("select to_regclass(%1) is null as missing")
                                            .arg(sqlQuote(table.toLower())));
        if (!r.rows.isEmpty() && r.rows[0][0].toBool())
            missing << table;
    }
    // The collation the statements name when they order by a site (added after the first
    // servers were set up: an older server gets it by the same scripts).
    const ResultSet collation = server.open(QStringLiteral(
        "select count(*) from pg_collation c join pg_namespace n on n.oid = c.collnamespace "
        "where c.collname = 'pinyin' and n.nspname = any(current_schemas(true))"));
    if (!collation.rows.isEmpty() && collation.rows[0][0].toLongLong() == 0)
        missing << QStringLiteral("pinyin（排序规则）");
    // A server set up before the clerks had logins of their own.
    const ResultSet marks = server.open(QStringLiteral(
        "select count(*) from pg_attribute where attrelid = to_regclass('kv_save_mark') and attname = 'saved_by'"));
    if (!marks.rows.isEmpty() && marks.rows[0][0].toLongLong() == 0 && !missing.contains(QStringLiteral("KV_SAVE_MARK")))
        missing << QStringLiteral("KV_SAVE_MARK.SAVED_BY");
    return missing;
}

void installServerSchema(ServerConnection &server, SqlEngine engine)
{
    if (engine != SqlEngine::Postgres) {
        // Both scripts create only what is missing, so they run on every start.
        server.executeScript(resourceText(QStringLiteral(":/korvane-host/schema/server_schema.sql")));
        server.executeScript(resourceText(QStringLiteral(":/korvane-host/schema/host_tables.sql")));
        return;
    }
    // A login that may use no schema of its search path sees no table at all: it is no clerk of
    // this database, whatever the database holds.
    const ResultSet schema = server.open(QStringLiteral("select current_schema() is null, session_user::varchar"));
    if (!schema.rows.isEmpty() && schema.rows[0][0].toBool())
        throw Error(QStringLiteral("登录名 %1 不能使用服务器上的大货数据库：它不是这个库的操作员。"
                                   "请数据库的所有者用 kv_add_clerk 添加这个操作员（见 README）。")
                        .arg(schema.rows[0][1].toString()));
    const QStringList missing = missingServerObjects(server);
    if (missing.isEmpty())
        return;
    throw Error(QStringLiteral("服务器数据库缺少 %1。\n"
                               "工作站不建立任何数据库对象：请由数据库的所有者运行\n"
                               "psql -v ON_ERROR_STOP=1 \"<所有者的连接>\" -f server_schema_pg.sql -f host_tables_pg.sql "
                               "-f server_rights_pg.sql\n（见 README“共享的 PostgreSQL 服务器”）。")
                    .arg(missing.join(QStringLiteral("、"))));
}

std::unique_ptr<ServerConnection> openServer(const HostSettings &settings)
{
    if (settings.postgresServer()) {
        const QString connection = withVerifiedServer(settings.pgConnection);
        std::unique_ptr<PgServer> server;
        try {
            server = std::make_unique<PgServer>(connection, settings.serverPassword, QString(), settings.serverLimits);
        } catch (const Error &e) {
            if (connection == settings.pgConnection)
                throw;
            throw Error(e.message() + QStringLiteral("\n（本机以外的服务器须通过加密连接并校验服务器证书"
                                                     "（sslmode=verify-full），见 README 中的证书设置。）"));
        }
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
