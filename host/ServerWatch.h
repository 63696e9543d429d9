#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "server/PgServer.h"

#include <QThread>

namespace kv {

// Asks a shared server, in the background, whether it answers: a connection of its own made
// and closed on a thread of its own, so that no window ever waits for it. Each answer comes
// back on the thread that owns this object: reached, with the server's clock minus the
// workstation's, or not reached, with why.
class ServerWatch : public QObject {
    Q_OBJECT
public:
    ServerWatch(QString connection, QString password, const PgServer::Limits &limits, QObject *parent = nullptr);
    ~ServerWatch() override;

    // Asks once now, unless a question is still out.
    void probe();
    bool probing() const { return m_thread != nullptr; }

    // The bounds of a probe: short, whatever the settings give the windows' requests.
    static PgServer::Limits probeLimits(const PgServer::Limits &settings);

signals:
    void reached(qint64 clockOffsetSecs);
    void notReached(const QString &why);

private:
    QString m_connection;
    QString m_password;
    PgServer::Limits m_limits;
    QPointer<QThread> m_thread;
};

} // namespace kv
