#pragma once

#include <QString>

#include "util/Error.h"

namespace kv {

class ServerConnection;

// A server transaction that cannot be left open: the outermost guard starts a transaction, a
// guard opened inside another transaction becomes a savepoint. commit() keeps the work;
// leaving the scope without it (a return, an Abort, any exception, a commit that failed) rolls
// the work back.
class KV_PLATFORM_EXPORT ServerTransaction {
public:
    explicit ServerTransaction(ServerConnection &server);
    ~ServerTransaction();
    ServerTransaction(const ServerTransaction &) = delete;
    ServerTransaction &operator=(const ServerTransaction &) = delete;

    void commit();
    void rollback();
    bool active() const { return !m_done; }
    bool nested() const { return !m_outermost; }

private:
    ServerConnection &m_server;
    bool m_outermost;
    QString m_savepoint;
    bool m_done = false;
};

} // namespace kv
