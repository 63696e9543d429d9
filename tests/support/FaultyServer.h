#pragma once

#include <functional>

#include "server/ServerConnection.h"

namespace kvtest {

// What goes wrong at the armed call of a FaultyServer.
enum class ServerFault {
    Fail,      // the call does not reach the server and fails (an I/O error); later calls pass
    Refuse,    // the server refuses the call, as a constraint would; later calls pass
    Drop,      // the connection is lost before the call: it and every later call fail, and the
               // server rolls back the transaction the connection left open
    LoseReply, // the server runs the call, then the connection is lost before the answer comes:
               // the caller sees a failure although the work is done (a commit is kept, and
               // its failure carries the commit's mark, as when the server could not be asked
               // at once; commitLanded answers for it once reconnected)
};

// Forwards to a real server connection and breaks on purpose.
//
// Two independent ways to break it:
//  - failAtStatement: the Nth statement run through execute() fails as a lost connection would
//    (1 = the first), and `refuse` can make the server refuse chosen statements;
//  - arm(k, fault): the kth call that reaches the server from now on (any select, statement,
//    table description, transaction start, commit, savepoint, server time) meets `fault`.
//    `calls` counts those calls, so a run without a fault tells how many a save makes.
class FaultyServer : public kv::ServerConnection {
public:
    explicit FaultyServer(kv::ServerConnection &inner) : m_inner(inner) {}

    int failAtStatement = 0;                           // 0: never
    std::function<bool(const QString &sql, const QVariantList &params)> refuse; // true: refuse it
    int statements = 0;
    QStringList opened; // every select text, in order

    // --- the armed fault
    int calls = 0;        // calls that reached (or tried to reach) the server since the last arm()
    QStringList callLog;  // one line per call: its kind and, for SQL, the text
    int faultsInjected = 0;

    void arm(int atCall, ServerFault fault)
    {
        m_armedAt = atCall;
        m_fault = fault;
        calls = 0;
        callLog.clear();
    }
    // Counts calls from zero without a fault (a dry run that measures a save).
    void countCalls() { arm(0, ServerFault::Fail); }
    // No fault any more and a working connection again, as after the clerk reconnects.
    void reconnect()
    {
        m_armedAt = 0;
        m_dropped = false;
    }
    bool dropped() const { return m_dropped; }
    // The call at which the armed fault struck, as callLog names it; empty when it did not.
    QString faultedCall() const { return m_faultedCall; }

    kv::ResultSet open(const QString &sql) override
    {
        opened << sql;
        return call(QStringLiteral("open: ") + sql, [&] { return m_inner.open(sql); });
    }
    int execute(const QString &sql, const QVariantList &params = {}) override
    {
        return call(QStringLiteral("execute: ") + sql, [&] {
            ++statements;
            if (failAtStatement > 0 && statements == failAtStatement)
                throw kv::ServerError(kv::ServerError::Kind::Failed, QStringLiteral("Socket error: connection lost"));
            if (refuse && refuse(sql, params))
                throw kv::ServerError(kv::ServerError::Kind::Refused, QStringLiteral("refused by the server"));
            return m_inner.execute(sql, params);
        });
    }
    QStringList primaryKey(const QString &table) override
    {
        return call(QStringLiteral("primaryKey: ") + table, [&] { return m_inner.primaryKey(table); });
    }
    QStringList tableColumns(const QString &table) override
    {
        return call(QStringLiteral("tableColumns: ") + table, [&] { return m_inner.tableColumns(table); });
    }
    void startTransaction() override
    {
        call(QStringLiteral("startTransaction"), [&] { m_inner.startTransaction(); return 0; });
    }
    void commit() override
    {
        call(QStringLiteral("commit"), [&] {
            m_inner.commit();
            afterCommit();
            if (loseAnswerAfterCommit)
                throw lostCommitAnswer();
            return 0;
        });
    }
    // A rollback is how the caller recovers; it is not a place for the armed fault, but a lost
    // connection fails it too (the server has rolled back already).
    void rollback() override
    {
        if (m_dropped)
            throw lost();
        m_inner.rollback();
    }
    bool inTransaction() const override { return !m_dropped && m_inner.inTransaction(); }
    void savepoint(const QString &n) override
    {
        call(QStringLiteral("savepoint ") + n, [&] { m_inner.savepoint(n); return 0; });
    }
    void releaseSavepoint(const QString &n) override
    {
        call(QStringLiteral("release ") + n, [&] { m_inner.releaseSavepoint(n); return 0; });
    }
    void rollbackToSavepoint(const QString &n) override
    {
        if (m_dropped)
            throw lost();
        m_inner.rollbackToSavepoint(n);
    }
    QDateTime serverTime() override
    {
        return call(QStringLiteral("serverTime"), [&] { return m_inner.serverTime(); });
    }
    bool commitLanded(const QString &mark) override
    {
        return call(QStringLiteral("commitLanded"), [&] {
            return m_landedMarks.contains(mark) || m_inner.commitLanded(mark);
        });
    }

    // Runs after the server committed and before the caller hears of it (a crash test ends the
    // process here).
    std::function<void()> afterCommit = [] {};
    // Every commit is made by the server and then its answer is lost, as when the connection
    // breaks right after the commit.
    bool loseAnswerAfterCommit = false;

private:
    static kv::ServerError lost()
    {
        return kv::ServerError(kv::ServerError::Kind::Failed, QStringLiteral("Socket error: connection lost"));
    }

    kv::ServerError lostCommitAnswer()
    {
        const QString mark = QStringLiteral("lost-commit-%1").arg(m_landedMarks.size() + 1);
        m_landedMarks << mark;
        return kv::ServerError::commitOutcomeUnknown(QStringLiteral("Socket error: connection lost during commit"), mark);
    }

    void drop()
    {
        m_dropped = true;
        // The server ends the session's open transaction when its connection goes.
        if (m_inner.inTransaction())
            m_inner.rollback();
    }

    template <typename F>
    auto call(const QString &what, F &&run) -> decltype(run())
    {
        if (m_dropped)
            throw lost();
        ++calls;
        callLog << what;
        if (m_armedAt <= 0 || calls != m_armedAt)
            return run();
        ++faultsInjected;
        m_faultedCall = what;
        switch (m_fault) {
        case ServerFault::Fail:
            throw kv::ServerError(kv::ServerError::Kind::Failed, QStringLiteral("Server I/O error (injected)"));
        case ServerFault::Refuse:
            throw kv::ServerError(kv::ServerError::Kind::Refused, QStringLiteral("refused by the server (injected)"));
        case ServerFault::Drop:
            drop();
            throw lost();
        case ServerFault::LoseReply:
            run();
            drop();
            if (what == QLatin1String("commit"))
                throw lostCommitAnswer();
            throw lost();
        }
        return run();
    }

    kv::ServerConnection &m_inner;
    int m_armedAt = 0;
    ServerFault m_fault = ServerFault::Fail;
    bool m_dropped = false;
    QString m_faultedCall;
    QStringList m_landedMarks; // commits the server kept while their answer was lost
};

} // namespace kvtest
