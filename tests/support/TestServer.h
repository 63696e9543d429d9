#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <ostream>

#include <QTemporaryDir>

#include "server/PgServer.h"
#include "server/ServerConnection.h"

namespace kvtest {

// The server engines the server-facing tests run on.
enum class Engine { Sqlite, Postgres };

const char *engineName(Engine engine);
inline void PrintTo(Engine engine, std::ostream *os) { *os << engineName(engine); }
// For INSTANTIATE_TEST_SUITE_P: names the cases "Sqlite" and "Postgres".
struct EngineParamName {
    template <class ParamInfo> std::string operator()(const ParamInfo &info) const
    {
        return engineName(info.param);
    }
};

// The engine a test host uses when none is given: KV_TEST_ENGINE=postgres selects PostgreSQL
// (CTest sets it for the suites registered to run on PostgreSQL too), anything else SQLite.
Engine engineFromEnvironment();

// Why the engine cannot be used in this run; empty when it can. PostgreSQL needs KV_PG_TEST,
// a libpq connection string of a database the tests may create schemas in
// (`eval "$(scripts/pg-test-server start)"` starts one and sets it); it is tried once per run.
QString engineUnavailableReason(Engine engine);
// KV_PG_REQUIRED=1 (set by scripts/pg-test-server): an unavailable PostgreSQL is a failure,
// not a reason to skip.
bool postgresRequired();
// KV_PG_TEST: the test database's libpq connection string (no password in it).
QString postgresConnectionString();
// The same with its host and port replaced: the test database reached through a relay.
QString postgresConnectionStringVia(int port);

// In a test's SetUp or body: skips the test when the engine is unavailable, with the reason,
// or fails it when PostgreSQL is required.
#define KV_REQUIRE_ENGINE(engine)                                                              \
    do {                                                                                       \
        const QString kvWhyNot = ::kvtest::engineUnavailableReason(engine);                    \
        if (!kvWhyNot.isEmpty()) {                                                             \
            if (::kvtest::postgresRequired())                                                  \
                FAIL() << kvWhyNot.toStdString();                                              \
            GTEST_SKIP() << kvWhyNot.toStdString();                                            \
        }                                                                                      \
    } while (false)

// Who works on a test server: one workstation, or several with connections of their own
// (SQLite then keeps the database in a file, which a second connection can open).
enum class Workstations { One, Several };

// A fresh server of one engine for one test. SQLite: an in-memory database, or a file in a
// folder of its own for several workstations. PostgreSQL: a schema of its own in the test
// database (so tests may run side by side), dropped when this goes.
// Throws kv::Error when the engine is unavailable.
class TestServer {
public:
    explicit TestServer(Engine engine, Workstations workstations = Workstations::One);
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    Engine engine() const { return m_engine; }
    kv::ServerConnection &connection() { return *m_connection; }

    // The module's server schema and the host's tables, in the engine's form
    // (host/schema/server_schema.sql or server_schema_pg.sql, and host_tables*.sql); on
    // PostgreSQL also the clerks' rights (server_rights_pg.sql), as the owner sets a server up.
    void installSchema();
    // The engine's form of a schema file of host/schema/: "server_schema" -> its path.
    QString schemaFile(const QString &baseName) const;

    // A second workstation's connection to the same data (PostgreSQL: the same schema; SQLite:
    // the same file, for a server made for several workstations). PostgreSQL takes the limits
    // and, when given, another connection string (a relay in front of the test server).
    std::unique_ptr<kv::ServerConnection> openAnother() const;
    std::unique_ptr<kv::PgServer> openAnotherPg(const kv::PgServer::Limits &limits,
                                                const QString &connection = QString()) const;
    // An administrator's connection to the test database, outside the test's schema
    // (PostgreSQL only): to end a backend, or to look at the server from outside.
    std::unique_ptr<kv::ServerConnection> openAdministration() const;
    // Ends the server process of a connection of this server, as a lost network would.
    // Returns false when the engine cannot (SQLite has no server process).
    bool terminateBackend(kv::ServerConnection &connection) const;

    // Holds the server's clock (an invalid time lets it run again); both engines.
    void freezeServerTime(const QDateTime &at);
    // Moves the server's clock by this many seconds; both engines.
    void setServerTimeOffset(qint64 seconds);

    QString schemaName() const { return m_schema; } // PostgreSQL only

    // PostgreSQL only: a clerk of this server with a login of its own, as the owner adds one
    // (kv_add_clerk, after the three scripts of installSchema): `kind` names the login
    // ("site", "center"), the row gives its employee, code and site (whose TAB_SITE row must
    // exist; its TYPE makes the clerk a site's or a center's). Called again, the row is brought
    // up to what is given. The login goes with this server.
    struct Clerk {
        QString employeeName;
        QString employeeCode;
        QString site;
        QString rights = QStringLiteral("111");
    };
    QString addClerk(const QString &kind, const Clerk &clerk);
    // The login's connection in this server's schema (kept by this server), and another one of
    // the same login (a second workstation of the clerk).
    kv::ServerConnection &clerkConnection(const QString &kind);
    std::unique_ptr<kv::PgServer> openAsClerk(const QString &kind) const;
    QString clerkLogin(const QString &kind) const { return m_schema + QLatin1Char('_') + kind; }

private:
    QString clerkConnectionString(const QString &kind) const;
    QString m_clerkPassword;
    QStringList m_clerkLogins;
    std::map<QString, std::unique_ptr<kv::ServerConnection>> m_clerkConnections;

    Engine m_engine;
    QString m_schema;
    std::unique_ptr<QTemporaryDir> m_folder; // SQLite for several workstations
    QString m_path;
    std::unique_ptr<kv::ServerConnection> m_connection;
};

} // namespace kvtest
