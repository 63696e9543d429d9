#include "server/ServerTransaction.h"

#include <atomic>

#include "server/ServerConnection.h"

namespace kv {

namespace {
// Savepoint names only need to be unique among the guards alive on one connection.
std::atomic<unsigned> g_savepointSerial{0};
} // namespace

ServerTransaction::ServerTransaction(ServerConnection &server)
    : m_server(server), m_outermost(!server.inTransaction())
{
    if (m_outermost) {
        m_server.startTransaction();
    } else {
        m_savepoint = QStringLiteral("kv_tx%1").arg(++g_savepointSerial);
        m_server.savepoint(m_savepoint);
    }
}

ServerTransaction::~ServerTransaction()
{
    if (m_done)
        return;
    try {
        rollback();
    } catch (...) {
        // The error that left the scope says more than a failed rollback; the server ends an
        // abandoned transaction itself when the connection goes.
    }
}

void ServerTransaction::commit()
{
    if (m_done)
        throw Error(QStringLiteral("服务器事务已经结束"));
    // Done only once the server has taken it: a commit that fails leaves the guard active, so
    // leaving the scope rolls back whatever the server still holds open.
    if (m_outermost)
        m_server.commit();
    else
        m_server.releaseSavepoint(m_savepoint);
    m_done = true;
}

void ServerTransaction::rollback()
{
    if (m_done)
        return;
    m_done = true;
    if (m_outermost) {
        m_server.rollback();
    } else {
        m_server.rollbackToSavepoint(m_savepoint);
        m_server.releaseSavepoint(m_savepoint);
    }
}

} // namespace kv
