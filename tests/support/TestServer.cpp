/*
 * Builds the fresh server each server-facing test runs on, and reads the environment variables
 * that choose and reach PostgreSQL. A TestServer owns one main connection: SQLite in memory or in
 * a file inside a temporary folder, or PostgreSQL inside a schema it creates on construction.
 * Other connections (a second workstation, a clerk, an administrator) reuse the same file or
 * schema, and every clerk login of one server shares one generated password. The destructor drops
 * the schema and the clerk roles, and falls back to an administration connection when the main one
 * throws.
 */
#include "TestServer.h"

#include <QFile>
#include <QRandomGenerator>
#include <unistd.h>

#include "server/PgServer.h"
#include "server/SqliteServer.h"
#include "util/Error.h"

namespace kvtest {

namespace {

// Throws kv::Error naming the path and the reason when the file cannot be opened; the contents are
// decoded as UTF-8.
QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw kv::Error(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString postgresConnectionString()
{
    return qEnvironmentVariable("KV_PG_TEST").trimmed();
}

QString postgresConnectionStringVia(int port)
{
    QStringList kept;
    for (const QString &part : postgresConnectionString().split(u' ', Qt::SkipEmptyParts))
        if (!part.startsWith(QLatin1String("host=")) && !part.startsWith(QLatin1String("port=")))
            kept << part;
    kept << QStringLiteral("host=127.0.0.1") << QStringLiteral("port=%1").arg(port);
    return kept.join(u' ');
}

const char *engineName(Engine engine)
{
    return engine == Engine::Postgres ? "Postgres" : "Sqlite";
}

Engine engineFromEnvironment()
{
    // The value is trimmed and compared without case, so " Postgres " selects PostgreSQL; an unset
    // or any other value gives SQLite.
    return qEnvironmentVariable("KV_TEST_ENGINE").trimmed().compare(QLatin1String("postgres"), Qt::CaseInsensitive) == 0
               ? Engine::Postgres
               : Engine::Sqlite;
}

bool postgresRequired()
{
    return qEnvironmentVariable("KV_PG_REQUIRED") == QLatin1String("1");
}

QString engineUnavailableReason(Engine engine)
{
    if (engine == Engine::Sqlite)
        return QString();
    // The lambda runs only once per process, so the probe is tried once and its result is reused
    // by every later call, a failure included.
    static const QString reason = []() -> QString {
        const QString connection = postgresConnectionString();
        if (connection.isEmpty())
            return QStringLiteral("PostgreSQL is not available: KV_PG_TEST is not set "
                                  "(start a test server with: eval \"$(scripts/pg-test-server start)\")");
        try {
            // Opening the connection is the whole probe: if the constructor does not throw,
            // PostgreSQL is usable, and the connection closes at once.
            kv::PgServer probe(connection);
            return QString();
        } catch (const kv::Error &e) {
            return QStringLiteral("PostgreSQL is not available: %1").arg(e.message());
        }
    }();
    return reason;
}

TestServer::TestServer(Engine engine, Workstations workstations) : m_engine(engine)
{
    if (engine == Engine::Sqlite) {
        m_path = QStringLiteral(":memory:");
        // A second connection cannot open ":memory:", so several workstations need a file;
        // m_folder keeps the folder for as long as this server lives.
        if (workstations == Workstations::Several) {
            m_folder = std::make_unique<QTemporaryDir>();
            if (!m_folder->isValid())
                throw kv::Error(QStringLiteral("Cannot make a folder for the test server: %1").arg(m_folder->errorString()));
            m_path = m_folder->filePath(QStringLiteral("server.db"));
        }
        m_connection = std::make_unique<kv::SqliteServer>(m_path);
        return;
    }
    const QString why = engineUnavailableReason(engine);
    if (!why.isEmpty())
        throw kv::Error(why);
    // Unique among the tests running at the same time on this machine and the ones before.
    static int serial = 0;
    // The counter is incremented before use: process 4242 making its third server, with random
    // draw 17, gets "kvt_4242_3_17".
    m_schema = QStringLiteral("kvt_%1_%2_%3")
                   .arg(::getpid())
                   .arg(++serial)
                   .arg(QRandomGenerator::global()->bounded(1000000));
    // The search path may name a schema that does not exist yet; it is created right away.
    auto pg = std::make_unique<kv::PgServer>(postgresConnectionString(), QString(), m_schema);
    pg->execute(QStringLiteral("create schema ") + m_schema);
    m_connection = std::move(pg);
}

TestServer::~TestServer()
{
    // SQLite needs no cleanup here; the member destructors close the connection and remove the
    // temporary folder.
    if (m_engine != Engine::Postgres || !m_connection)
        return;
    // Clerk connections close first, so no session of a clerk login is still open when its role is
    // dropped.
    m_clerkConnections.clear();
    // The schema is dropped before the roles, and cascade takes its tables and functions with it.
    QStringList drops{QStringLiteral("drop schema if exists %1 cascade").arg(m_schema)};
    for (const QString &login : std::as_const(m_clerkLogins))
        drops << QStringLiteral("drop role if exists \"%1\"").arg(login);
    try {
        // Ends any transaction the test left open, so the drops do not fail inside an aborted one.
        m_connection->rollback();
        for (const QString &sql : std::as_const(drops))
            m_connection->execute(sql);
    } catch (const kv::Error &) {
        // A connection the test broke on purpose: drop the schema from a new one.
        try {
            const auto admin = openAdministration();
            for (const QString &sql : std::as_const(drops))
                admin->execute(sql);
        } catch (const kv::Error &) {
            // The throwaway cluster goes with its schemas and roles.
        }
    }
}

QString TestServer::schemaFile(const QString &baseName) const
{
    // "host_tables" on PostgreSQL gives KV_SOURCE_DIR/host/schema/host_tables_pg.sql; on SQLite it
    // gives host_tables.sql.
    return QStringLiteral(KV_SOURCE_DIR "/host/schema/%1%2.sql")
        .arg(baseName, m_engine == Engine::Postgres ? QStringLiteral("_pg") : QString());
}

void TestServer::installSchema()
{
    // The server schema goes first and the host tables second; on PostgreSQL the rights script
    // runs last, and addClerk relies on it.
    m_connection->executeScript(readFile(schemaFile(QStringLiteral("server_schema"))));
    m_connection->executeScript(readFile(schemaFile(QStringLiteral("host_tables"))));
    if (m_engine == Engine::Postgres)
        m_connection->executeScript(readFile(schemaFile(QStringLiteral("server_rights"))));
}

QString TestServer::clerkConnectionString(const QString &kind) const
{
    QStringList kept;
    // Swaps only the user= part for the clerk login and keeps the host and port; the password is
    // passed to PgServer on its own.
    for (const QString &part : postgresConnectionString().split(u' ', Qt::SkipEmptyParts))
        if (!part.startsWith(QLatin1String("user=")))
            kept << part;
    kept << QStringLiteral("user=") + clerkLogin(kind);
    return kept.join(u' ');
}

QString TestServer::addClerk(const QString &kind, const Clerk &clerk)
{
    if (m_engine != Engine::Postgres)
        throw kv::Error(QStringLiteral("Only a PostgreSQL server has clerks of its own"));
    const QString login = clerkLogin(kind);
    // The first call for a login creates its role, and the password is generated once per server:
    // 24 random lowercase letters shared by every clerk login.
    const bool first = !m_clerkLogins.contains(login);
    if (first && m_clerkPassword.isEmpty()) {
        for (int i = 0; i < 24; ++i)
            m_clerkPassword += QChar(u'a' + QRandomGenerator::global()->bounded(26));
    }
    // The password goes once, when the login is made; a later call leaves it.
    m_connection->execute(QStringLiteral("select kv_add_clerk(?, ?, ?, ?, ?)"),
                          {login, first ? QVariant(m_clerkPassword) : QVariant(), clerk.employeeName, clerk.employeeCode,
                           clerk.site});
    // The rights are written after kv_add_clerk, so a repeated call also brings them up to date.
    m_connection->execute(QStringLiteral("update KV_CLERK set RIGHTS_CODE = ? where LOGIN_NAME = ?"), {clerk.rights, login});
    if (first)
        m_clerkLogins << login;
    return login;
}

kv::ServerConnection &TestServer::clerkConnection(const QString &kind)
{
    // operator[] inserts an empty pointer for a new kind; if openAsClerk throws, the entry stays
    // empty and the next call tries again.
    auto &held = m_clerkConnections[kind];
    if (!held)
        held = openAsClerk(kind);
    return *held;
}

std::unique_ptr<kv::PgServer> TestServer::openAsClerk(const QString &kind) const
{
    // The login must already have been made by addClerk on this server.
    if (!m_clerkLogins.contains(clerkLogin(kind)))
        throw kv::Error(QStringLiteral("No clerk %1 on this server").arg(kind));
    return std::make_unique<kv::PgServer>(clerkConnectionString(kind), m_clerkPassword, m_schema);
}

std::unique_ptr<kv::ServerConnection> TestServer::openAnother() const
{
    if (m_engine == Engine::Postgres)
        return std::make_unique<kv::PgServer>(postgresConnectionString(), QString(), m_schema);
    // Only a SQLite server made for several workstations has a file a second connection can open.
    if (m_path != QLatin1String(":memory:"))
        return std::make_unique<kv::SqliteServer>(m_path);
    throw kv::Error(QStringLiteral("An in-memory SQLite server has no second connection"));
}

std::unique_ptr<kv::PgServer> TestServer::openAnotherPg(const kv::PgServer::Limits &limits,
                                                        const QString &connection) const
{
    if (m_engine != Engine::Postgres)
        throw kv::Error(QStringLiteral("Only a PostgreSQL server takes limits"));
    // An empty string falls back to KV_PG_TEST; a relay's string comes from
    // postgresConnectionStringVia.
    return std::make_unique<kv::PgServer>(connection.isEmpty() ? postgresConnectionString() : connection, QString(),
                                          m_schema, limits);
}

std::unique_ptr<kv::ServerConnection> TestServer::openAdministration() const
{
    if (m_engine != Engine::Postgres)
        throw kv::Error(QStringLiteral("Only a PostgreSQL server has an administration connection"));
    return std::make_unique<kv::PgServer>(postgresConnectionString());
}

bool TestServer::terminateBackend(kv::ServerConnection &connection) const
{
    auto *pg = dynamic_cast<kv::PgServer *>(&connection);
    if (!pg)
        return false;
    // The pid is that connection's own backend, and a separate administration connection ends it,
    // since a session cannot end itself the way a lost network would.
    const int pid = pg->backendPid();
    const kv::ResultSet r = openAdministration()->open(
        QStringLiteral("select pg_terminate_backend(%1, 5000) as gone").arg(pid));
    // An empty result or a false value means the backend was not reported gone within the 5000 ms
    // wait.
    return !r.rows.isEmpty() && r.rows[0][0].toBool();
}

void TestServer::freezeServerTime(const QDateTime &at)
{
    // Dispatches on the concrete type of the main connection; a connection of any other type
    // leaves the clock alone.
    if (auto *sqlite = dynamic_cast<kv::SqliteServer *>(m_connection.get()))
        sqlite->freezeServerTime(at);
    else if (auto *pg = dynamic_cast<kv::PgServer *>(m_connection.get()))
        pg->freezeServerTime(at);
}

} // namespace kvtest

namespace kvtest {

void TestServer::setServerTimeOffset(qint64 seconds)
{
    // Same dispatch as freezeServerTime, with the same silent no-op for any other connection type.
    if (auto *sqlite = dynamic_cast<kv::SqliteServer *>(m_connection.get()))
        sqlite->setServerTimeOffset(seconds);
    else if (auto *pg = dynamic_cast<kv::PgServer *>(m_connection.get()))
        pg->setServerTimeOffset(seconds);
}

} // namespace kvtest
