#pragma once

#include <QString>
#include <memory>

#include "server/ServerConnection.h"

namespace kv {

// How long the workstation waits for the server, in seconds; 0 leaves a bound to libpq's and
// the server's own settings. Values in the connection string (connect_timeout, keepalives_*)
// win over these.
struct PgLimits {
    int connectSeconds = 10;           // libpq's connect_timeout
    int keepaliveIdleSeconds = 30;     // TCP keepalives on a quiet connection...
    int keepaliveIntervalSeconds = 10; // ...probing this often...
    int keepaliveCount = 3;            // ...this many times before the connection counts as lost
    int statementSeconds = 60;         // statement_timeout
    int lockSeconds = 10;              // lock_timeout: a row another workstation is saving
    int idleInTransactionSeconds = 60; // idle_in_transaction_session_timeout
    // The longest the workstation waits for an answer the server sends nothing of: the
    // statement's bound and some seconds more, so that a working server always answers
    // first (with its own timeout). 0 when statements are unbounded.
    int answerSeconds() const { return statementSeconds > 0 ? statementSeconds + kAnswerGraceSeconds : 0; }
    static constexpr int kAnswerGraceSeconds = 5;
};

// The shared server for many workstations: a PostgreSQL database through libpq, speaking the
// windows' Oracle dialect like the embedded server does, with the same field types and values.
//
// - SQL text is translated (to_date -> to_timestamp, nvl -> coalesce, rownum -> limit, hints as
//   plain comments, "?" -> $n). Statements run with parameters are prepared once per text and
//   kept per connection.
// - Inside a transaction every statement runs under a savepoint of its own, sent in the same
//   round trip: PostgreSQL aborts the whole transaction on any error, while a refused row must
//   leave the transaction usable, as on the embedded server.
// - The session is pinned to the workstation's time zone and to ISO dates, so dates read and
//   written as local "yyyy-MM-dd hh:mm:ss" mean the same on every engine, and the server's clock
//   is its own instant in local time.
// - As Oracle stores no empty strings, empty text is sent as null, and empty or blank text reads
//   as no value.
// - A connection that was lost is opened again at the next request; a transaction that was open
//   on it is gone, and every request but rollback() fails until the caller rolls back.
// - No call waits without bound (see Limits): a server that stops answering ends the request with
//   a message, and the connection is opened anew at the next one.
// - A commit writes a mark (a row of KV_SAVE_MARK, when the table exists) in its transaction, so
//   that when the answer to the COMMIT is lost the connection can find out whether it took
//   effect instead of guessing.
class KV_PLATFORM_EXPORT PgServer : public ServerConnection {
public:
    using Limits = PgLimits;

    // `connection` is a libpq connection string or URI ("host=db1 dbname=korvane user=clerk").
    // The password, when not empty, is handed to libpq apart from the connection string;
    // otherwise libpq finds it in its own password file (~/.pgpass or PGPASSFILE). `schema`,
    // when not empty, is the only schema the connection's names are looked up in. Throws
    // ServerError (Failed) when the server cannot be reached; its message never holds the
    // password.
    explicit PgServer(const QString &connection, const QString &password = QString(),
                      const QString &schema = QString(), const Limits &limits = Limits());
    ~PgServer() override;
    PgServer(const PgServer &) = delete;
    PgServer &operator=(const PgServer &) = delete;

    // Whether a connection string or URI carries a password of its own ("password=..." or
    // "postgresql://user:secret@host"), as libpq reads it. A string libpq cannot read carries
    // none it would use.
    static bool connectionHasPassword(const QString &connection);

    // Fields are named as the server names its columns; a column taken straight from a table
    // is named in capitals, as the schema declares it. Types and widths come from the column
    // types (varchar(n) -> String of n, numeric(p) -> Integer, numeric(p,s) -> Decimal,
    // timestamp -> DateTime, text of a table -> Memo, ...); a number without a declared scale
    // (a sum) is an Integer when all its values are whole, a Float otherwise.
    ResultSet open(const QString &sql) override;
    int execute(const QString &sql, const QVariantList &params = {}) override;
    // As the interface says, with a round trip per hundred rows rather than per row: the rows
    // are sent together, each under its own savepoint, and a refused row only costs the round
    // trip that rolls it back before the rows after it are sent again. A long run of inserts
    // (an upload) goes by COPY instead, in chunks of a few thousand rows, each through a
    // temporary table of the session and one insert from it, under a savepoint; a chunk the
    // server refuses is rolled back and sent again a row at a time, so that every row ends as it
    // would have on its own, refused rows with their own reasons. Inserts of a table with insert
    // triggers or rules of its own, or a foreign key on itself, always go a row at a time. A
    // statement the login has no right to make (SQLSTATE 42501: a privilege, a row policy) is a
    // denial of its row, reported as any refused row is.
    ApplyOutcome applyDelta(const ApplyRequest &request, int maxErrors,
                            const RowRefusedFn &onRefused) override;
    // Runs the script in one request: on its own it either runs whole or not at all.
    void executeScript(const QString &sql) override;
    // The server's row-level security may keep rows from a login's updates and deletes.
    bool rowHeldAsRead(const QString &select, const ValueRefs &params) override;

    QStringList primaryKey(const QString &table) override;
    QStringList tableColumns(const QString &table) override;

    void startTransaction() override;
    // Throws ServerError (Failed) when the server did not commit. When the connection breaks
    // while the COMMIT is under way, the server is asked on a new connection whether it took
    // effect (after the old session has ended): it returns normally when it did; otherwise it
    // throws, and the error carries the mark (unresolvedCommit) when the server cannot be asked.
    void commit() override;
    bool commitLanded(const QString &mark) override;
    // Does nothing when no transaction is open.
    void rollback() override;
    bool inTransaction() const override;
    void savepoint(const QString &name) override;
    void releaseSavepoint(const QString &name) override;
    void rollbackToSavepoint(const QString &name) override;

    // The server's clock to the second, in local time, moved by the offset or held at the
    // frozen time.
    QDateTime serverTime() override;
    void setServerTimeOffset(qint64 seconds);
    void freezeServerTime(const QDateTime &at);

    // What this connection has sent since it was made, for diagnostics and benchmarks: requests
    // that waited for the server's answer (a statement, or a pipeline of them ending in one
    // sync) and the statements they carried (savepoints and prepares included).
    struct Traffic {
        quint64 roundTrips = 0;
        quint64 statements = 0;
    };
    Traffic traffic() const;

    // The server process serving this connection (for pg_terminate_backend in tests).
    int backendPid() const;
    // "user@host:port/database", for messages; never the password.
    QString description() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kv
