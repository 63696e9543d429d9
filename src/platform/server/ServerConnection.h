#pragma once

#include <QDateTime>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariantList>
#include <functional>

#include "data/FieldDef.h"
#include "util/Error.h"

namespace kv {

// Raised by a server connection. A refusal concerns one statement (a constraint, a key that is
// already taken, a row that is gone) and leaves the connection and its transaction usable; a
// failure means the request as a whole did not complete (connection lost, I/O error). A denial
// is the refusal of a statement the login has no right to make (a privilege it lacks, a row
// its server's policies keep from it): it too concerns the one statement.
class KV_PLATFORM_EXPORT ServerError : public Error {
public:
    enum class Kind { Refused, Failed, Denied };
    ServerError(Kind kind, QString message, int code = 0)
        : Error(std::move(message)), m_kind(kind), m_code(code) {}
    Kind kind() const { return m_kind; }
    bool refused() const { return m_kind != Kind::Failed; }
    bool denied() const { return m_kind == Kind::Denied; }
    int code() const { return m_code; }

    // The technical text behind a message written for the clerk (what the engine or the
    // network said), shown under the details; empty when the message says it all.
    const QString &details() const { return m_details; }
    ServerError &withDetails(QString details)
    {
        m_details = std::move(details);
        return *this;
    }

    // A commit whose answer was lost while the server could not be asked since: the mark the
    // commit wrote, for ServerConnection::commitLanded. Empty for every other failure.
    const QString &unresolvedCommit() const { return m_commitMark; }
    static ServerError commitOutcomeUnknown(QString message, QString mark)
    {
        ServerError e(Kind::Failed, std::move(message));
        e.m_commitMark = std::move(mark);
        return e;
    }

private:
    Kind m_kind;
    int m_code;
    QString m_commitMark;
    QString m_details;
};

struct ResultSet {
    FieldDefs fields;
    QVector<Row> rows;
};

enum class UpdateKind { Insert, Modify, Delete };

// One pending change of a change log, as it goes to the server.
struct DeltaRow {
    UpdateKind kind = UpdateKind::Insert;
    Row original; // values as read from the server (empty for an insert)
    Row current;  // values now (empty for a delete)
};

struct ApplyRequest {
    QString table;
    FieldDefs fields; // the dataset's fields; only those that are columns of the table are written
    QVector<DeltaRow> rows;
    // Fields whose values as read must still be on the server for an update or a delete to
    // apply, beside the key and (for an update) every field the update changes: what the
    // workstation priced or decided from. Names not among the table's columns are ignored.
    QStringList checkFields;
};

// Called for every row the server refuses; returning false stops the apply at once
// (the whole request is then rolled back, as when the maximum error count is exceeded).
using RowRefusedFn = std::function<bool(int rowIndex, const ServerError &error)>;

struct ApplyOutcome {
    QVector<int> accepted; // indexes into ApplyRequest::rows that the server took
    int errorCount = 0;
    bool rolledBack = false; // the refusals exceeded the maximum: nothing of the request remains
};

// The application server as the windows see it: Oracle-dialect SQL text in, rows out, change
// logs applied in one transaction. Everything engine-specific stays behind this interface.
class KV_PLATFORM_EXPORT ServerConnection {
public:
    virtual ~ServerConnection();

    // What the connection learnt of the server: it could be reached (a connection was made, with
    // the server's clock minus the workstation's, in seconds), or it could not (no connection
    // could be made, the connection broke, or the workstation's own wait for an answer ran out).
    struct Reachability {
        bool reachable = true;
        QString reason;              // what went wrong, for the clerk (when not reachable)
        qint64 clockOffsetSecs = 0;  // when reachable
    };
    using ReachabilityFn = std::function<void(const Reachability &)>;
    // Told from inside the request that found it out, before the request returns or throws: a
    // listener notes it and does nothing that waits.
    void setReachabilityListener(ReachabilityFn listener) { m_reachability = std::move(listener); }
    void reportReachability(const Reachability &what) const
    {
        if (m_reachability)
            m_reachability(what);
    }

    // Opens select text of the Oracle dialect (hints, to_date, nvl, rownum) into rows.
    virtual ResultSet open(const QString &sql) = 0;
    // Runs one statement of the Oracle dialect with "?" placeholders bound to params;
    // returns the number of rows it changed.
    virtual int execute(const QString &sql, const QVariantList &params = {}) = 0;
    // The values of one statement read where they are held (the rows of a change log), so
    // that applying thousands of rows copies none of them.
    using ValueRefs = QVarLengthArray<const QVariant *, 48>;
    // execute() with such values. This one copies them into a list for execute(); an engine
    // may bind them in place.
    virtual int executeValues(const QString &sql, const ValueRefs &params);

    // Runs several statements of the dialect separated by ";" (a schema, a fixture). This one
    // runs them one by one through execute(); an engine may run the script in one go.
    virtual void executeScript(const QString &sql);

    virtual QStringList primaryKey(const QString &table) = 0;
    virtual QStringList tableColumns(const QString &table) = 0;

    virtual void startTransaction() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;
    virtual void savepoint(const QString &name) = 0;
    virtual void releaseSavepoint(const QString &name) = 0;
    virtual void rollbackToSavepoint(const QString &name) = 0;

    virtual QDateTime serverTime() = 0;

    // Whether the commit that wrote this mark (ServerError::unresolvedCommit) took effect,
    // asked once the server can be reached again. Throws ServerError (Failed) while it cannot,
    // or when this engine writes no marks.
    virtual bool commitLanded(const QString &mark);

    // Applies a change log inside one transaction (or inside the transaction already open on
    // this connection, guarded by a savepoint). Every row is tried; each refusal is counted and
    // reported through onRefused. When maxErrors >= 0 and the refusals exceed it, everything the
    // request did is rolled back. A failure rolls the request back and is rethrown.
    virtual ApplyOutcome applyDelta(const ApplyRequest &request, int maxErrors,
                                    const RowRefusedFn &onRefused);

protected:
    // The statement one change-log row becomes: "?" placeholders and their values. An empty
    // text is a modification that changes no column (accepted as it is). An update or delete
    // applies only where the row still holds what was read of its key, of the fields the update
    // changes and of the request's check fields (null and empty text count as the same, as
    // Oracle keeps no empty text); one that finds no such row is refused: another workstation
    // changed or deleted the row since it was read.
    struct DeltaStatement {
        QString sql;
        QVariantList params;
        bool mustChangeARow = false;
    };
    // The same, its values read in place in the request's rows.
    struct DeltaValues {
        QString sql;
        ValueRefs params;
        bool mustChangeARow = false;
        // Of an update or delete: where its condition starts in `sql` (" where ...") and the
        // first of its values in `params`.
        int whereAt = -1;
        int whereParamsAt = 0;
    };
    // The statements of one request, made one row at a time into one reused statement, so
    // that a large apply keeps no second copy of its rows. The table's columns and key are
    // looked up on the connection once.
    class DeltaStatements {
    public:
        DeltaStatements(ServerConnection &server, const ApplyRequest &request);
        int size() const { return int(m_request.rows.size()); }
        // The statement of row i, valid until the next call and while the request lives.
        const DeltaValues &at(int i);
        // The fields that are columns of the table, in the order an insert names them.
        const QVector<int> &writableFields() const { return m_writable; }
        // Whether an insert names the column of a value: a null one is left out, so that the
        // column's default applies.
        static bool insertWrites(const QVariant &value) { return !value.isNull(); }

    private:
        const ApplyRequest &m_request;
        QVector<int> m_writable;  // fields that are columns of the table
        QVector<int> m_keyFields; // fields of the primary key, when a row needs it
        QVector<int> m_checkFields; // request.checkFields that are columns, key fields left out
        QString m_keyWhere;
        QVector<bool> m_insertColumns, m_columnsNow;
        QString m_insertSql;
        DeltaValues m_statement;
    };
    // One statement per row of the request, in its order.
    QVector<DeltaStatement> deltaStatements(const ApplyRequest &request);
    static ServerError rowNotFound();
    // The refusal of an update or delete of row `row` that found no row as it was read: names
    // the record by its key and says whether it was changed or deleted (asked of the server on
    // this connection, inside the open transaction). A row that still holds everything the
    // statement looked for was kept from the statement by the server's rights on rows: that is
    // said instead, as a denial.
    ServerError rowConflict(const ApplyRequest &request, int row);
    // Whether the select (its "?" bound to `params`) finds a row, asked inside the open
    // transaction. Only an engine whose server may keep rows from a login's changes needs to
    // tell; this one says no, so a change that found no row is another workstation's doing.
    virtual bool rowHeldAsRead(const QString &select, const ValueRefs &params);
    // A refusal of row `row` as the clerk reads it: a denial names the record and what was
    // refused of it (writing, changing, deleting); any other refusal stays as it is.
    ServerError refusalOfRow(const ApplyRequest &request, int row, const ServerError &error);
    // Counts a refusal and reports it; false when the apply has to stop (the handler said so or
    // the refusals exceed the maximum), with the outcome marked rolled back.
    static bool countRefusal(ApplyOutcome &out, int row, const ServerError &refusal, int maxErrors,
                             const RowRefusedFn &onRefused);

private:
    ReachabilityFn m_reachability;
};

} // namespace kv
