#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "server/ServerConnection.h"

struct sqlite3;

namespace kv {

// The field type and text width that a declared column type stands for, e.g. VARCHAR2(30) ->
// String of 30, NUMBER(10) -> Integer, NUMBER(10,2) -> Decimal, DATE -> DateTime, CLOB -> Memo.
// Empty when the declaration says nothing usable (an expression column has none).
struct DeclaredType {
    FieldType type = FieldType::String;
    int size = 0;
};
KV_PLATFORM_EXPORT std::optional<DeclaredType> declaredFieldType(const QString &declaration);

// The embedded server: an SQLite database (through SQLCipher's library, without a key) that
// understands the windows' Oracle dialect. Dates are stored as text "yyyy-MM-dd hh:mm:ss" in local
// time, so that comparing texts orders them. Prepared statements are kept per SQL text, so a
// statement repeated with new parameters costs no new parse.
class KV_PLATFORM_EXPORT SqliteServer : public ServerConnection {
public:
    // A database file (created when missing, written ahead-logged) or ":memory:".
    explicit SqliteServer(const QString &path = QStringLiteral(":memory:"));
    ~SqliteServer() override;
    SqliteServer(const SqliteServer &) = delete;
    SqliteServer &operator=(const SqliteServer &) = delete;

    // Fields are named as the statement names its columns. Their types come from the declared
    // column types; a column without one (an expression) takes the type its values share:
    // Integer, Float, DateTime when every text reads as a stored date, String otherwise.
    // Throws ServerError (Failed) for a statement that returns no columns.
    ResultSet open(const QString &sql) override;
    // Binds QString, integers, double, bool, QDateTime/QDate (stored date text), QByteArray and
    // nulls. A constraint the statement breaks is a refusal; anything else a failure.
    int execute(const QString &sql, const QVariantList &params = {}) override;
    int executeValues(const QString &sql, const ValueRefs &params) override;

    // Table names are matched without regard to case. Throws ServerError (Failed) for a table
    // that does not exist.
    QStringList primaryKey(const QString &table) override;
    QStringList tableColumns(const QString &table) override;

    void startTransaction() override;
    void commit() override;
    // Does nothing when no transaction is open (the engine may already have ended it).
    void rollback() override;
    bool inTransaction() const override;
    void savepoint(const QString &name) override;
    void releaseSavepoint(const QString &name) override;
    void rollbackToSavepoint(const QString &name) override;

    // The local clock to the second, moved by the offset or held at the frozen time.
    QDateTime serverTime() override;
    void setServerTimeOffset(qint64 seconds);
    // Holds the server clock at the given time; an invalid time lets it run again.
    void freezeServerTime(const QDateTime &at);

    // Runs several statements of the dialect separated by ";" (a schema, a fixture).
    void executeScript(const QString &sql) override;
    // Reads a UTF-8 script file and runs it; throws kv::Error when the file cannot be read.
    void executeScriptFile(const QString &path);

    QString path() const;
    // The raw connection, for measurements against the engine itself.
    sqlite3 *handle() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kv
