#pragma once

#include <functional>

#include "server/ServerConnection.h"

namespace kvtest {

// Forwards to a real server connection and breaks on purpose: the Nth statement run through
// execute() fails as a lost connection would (1 = the first), a predicate can make the server
// refuse chosen statements, and a commit can be cut off after the server has made it.
class FaultyServer : public kv::ServerConnection {
public:
    explicit FaultyServer(kv::ServerConnection &inner) : m_inner(inner) {}

    int failAtStatement = 0;                           // 0: never
    // The commit reaches the server, but its answer is lost: the caller sees a failure.
    bool loseAnswerAfterCommit = false;
    std::function<bool(const QString &sql, const QVariantList &params)> refuse; // true: refuse it
    int statements = 0;
    QStringList opened; // every select text, in order

    kv::ResultSet open(const QString &sql) override
    {
        opened << sql;
        return m_inner.open(sql);
    }
    int execute(const QString &sql, const QVariantList &params = {}) override
    {
        ++statements;
        if (failAtStatement > 0 && statements == failAtStatement)
            throw kv::ServerError(kv::ServerError::Kind::Failed, QStringLiteral("Socket error: connection lost"));
        if (refuse && refuse(sql, params))
            throw kv::ServerError(kv::ServerError::Kind::Refused, QStringLiteral("refused by the server"));
        return m_inner.execute(sql, params);
    }
    QStringList primaryKey(const QString &table) override { return m_inner.primaryKey(table); }
    QStringList tableColumns(const QString &table) override { return m_inner.tableColumns(table); }
    void startTransaction() override { m_inner.startTransaction(); }
    void commit() override
    {
        m_inner.commit();
        if (loseAnswerAfterCommit)
            throw kv::ServerError(kv::ServerError::Kind::Failed, QStringLiteral("Socket error: connection lost"));
    }
    void rollback() override { m_inner.rollback(); }
    bool inTransaction() const override { return m_inner.inTransaction(); }
    void savepoint(const QString &n) override { m_inner.savepoint(n); }
    void releaseSavepoint(const QString &n) override { m_inner.releaseSavepoint(n); }
    void rollbackToSavepoint(const QString &n) override { m_inner.rollbackToSavepoint(n); }
    QDateTime serverTime() override { return m_inner.serverTime(); }

private:
    kv::ServerConnection &m_inner;
};

} // namespace kvtest
