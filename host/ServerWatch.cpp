#include "ServerWatch.h"

#include <QThread>

namespace kv {

ServerWatch::ServerWatch(QString connection, QString password, const PgServer::Limits &limits, QObject *parent)
    : QObject(parent), m_connection(std::move(connection)), m_password(std::move(password)),
      m_limits(probeLimits(limits))
{
}

ServerWatch::~ServerWatch()
{
    // A probe still out finishes within its bounds; nobody is left to hear its answer.
    if (m_thread)
        m_thread->wait();
}

PgServer::Limits ServerWatch::probeLimits(const PgServer::Limits &settings)
{
    PgServer::Limits l = settings;
    const auto atMost = [](int seconds, int most) { return seconds > 0 ? std::min(seconds, most) : most; };
    l.connectSeconds = atMost(settings.connectSeconds, 5);
    l.statementSeconds = atMost(settings.statementSeconds, 5);
    l.lockSeconds = atMost(settings.lockSeconds, 5);
    l.idleInTransactionSeconds = atMost(settings.idleInTransactionSeconds, 5);
    return l;
}

void ServerWatch::probe()
{
    if (m_thread)
        return;
    const QString connection = m_connection, password = m_password;
    const PgServer::Limits limits = m_limits;
    // The destructor waits for the thread, so this object outlives it; an answer posted after
    // the object went is dropped with its events.
    m_thread = QThread::create([this, connection, password, limits] {
        bool ok = false;
        qint64 offset = 0;
        QString why;
        try {
            PgServer server(connection, password, QString(), limits);
            offset = QDateTime::currentDateTime().secsTo(server.serverTime());
            ok = true;
        } catch (const Error &e) {
            why = e.message();
        } catch (const std::exception &e) {
            why = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(
            this,
            [this, ok, offset, why] {
                if (ok)
                    emit reached(offset);
                else
                    emit notReached(why);
            },
            Qt::QueuedConnection);
    });
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, this, [this] { m_thread = nullptr; });
    m_thread->start();
}

} // namespace kv
