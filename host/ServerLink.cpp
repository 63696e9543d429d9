/*
 * Decides whether the host works online from two sources: the connection's reachability callback
 * and, for a PostgreSQL server, a ServerWatch probed by a single-shot timer. Both sources update
 * the server clock offset. A reachable report brings the host online unless the clerk chose
 * offline by hand. An unreachable report, while online and not offline by hand, switches the host
 * offline and shows one non-modal notice. attach() must run before either source can report.
 */
#include "ServerLink.h"

#include <QMessageBox>
#include <QTimer>

#include "HostSettings.h"
#include "ServerWatch.h"
#include "ui/ServerWaitWindow.h"

namespace kv {

ServerLink::ServerLink(QWidget *mainWindow)
    : QObject(mainWindow), m_mainWindow(mainWindow), m_waitWindow(std::make_unique<ServerWaitWindow>(mainWindow))
{
    ServerWaitIndicator::install(m_waitWindow.get());
    m_probeTimer = new QTimer(this);
    m_probeTimer->setSingleShot(true);
    // The timer is single-shot and re-armed after each probe, so each wait follows the state at
    // that moment: 5 s while offline, 10 min while online.
    connect(m_probeTimer, &QTimer::timeout, this, [this] {
        if (m_watch)
            m_watch->probe();
        scheduleProbe();
    });
}

ServerLink::~ServerLink()
{
    // Clears the listener so the connection cannot call back into a destroyed link.
    if (m_server)
        m_server->setReachabilityListener({});
    if (ServerWaitIndicator::installed() == m_waitWindow.get())
        ServerWaitIndicator::install(nullptr);
}

QString ServerLink::offlineNoticeText()
{
    return QStringLiteral("服务器连接中断，已转为脱机：录入的运单保存在本机，恢复连接后再上传。");
}

void ServerLink::attach(ServerConnection *server, const HostSettings &settings, bool online)
{
    if (m_server)
        m_server->setReachabilityListener({});
    m_server = server;
    m_online = online;
    m_byHand = !online;
    delete m_watch;
    m_watch = nullptr;
    if (!server)
        return;
    try {
        // Seconds added to the local clock: a server time of 10:00:30 against a local 10:00:00
        // gives 30. If reading the server time throws, the previous offset stays.
        m_clockOffsetSecs = QDateTime::currentDateTime().secsTo(server->serverTime());
    } catch (const std::exception &) {
        // the workstation's clock until the server tells its own
    }
    server->setReachabilityListener([this](const ServerConnection::Reachability &what) { reachability(what); });
    if (settings.postgresServer()) {
        m_watch = new ServerWatch(settings.pgConnection, settings.serverPassword, settings.serverLimits, this);
        connect(m_watch, &ServerWatch::reached, this, [this](qint64 offset) {
            m_clockOffsetSecs = offset;
            if (!m_byHand)
                setOnline(true);
        });
        scheduleProbe();
    }
}

void ServerLink::reachability(const ServerConnection::Reachability &what)
{
    if (what.reachable) {
        m_clockOffsetSecs = what.clockOffsetSecs;
        if (!m_byHand)
            setOnline(true);
        return;
    }
    if (m_byHand || !m_online)
        return;
    setOnline(false);
    showNotice(what.reason);
}

void ServerLink::setOfflineByHand(bool offline)
{
    m_byHand = offline;
    closeNotice();
    setOnline(!offline);
}

void ServerLink::setOnline(bool online)
{
    if (online)
        closeNotice();
    // Any online report closes the notice, even when the host is already online; the reschedule
    // and the signal happen only on a real change.
    if (m_online == online)
        return;
    m_online = online;
    scheduleProbe();
    emit onlineChanged(online);
}

void ServerLink::scheduleProbe()
{
    if (!m_watch || m_byHand) {
        m_probeTimer->stop();
        return;
    }
    m_probeTimer->start(m_online ? kProbeOnlineMs : kProbeOfflineMs);
}

void ServerLink::showNotice(const QString &why)
{
    // At most one notice at a time. The box deletes itself on close and the QPointer then turns
    // null, so the next offline spell can show a new one.
    if (m_notice)
        return;
    // Not modal and not taking the focus: the keys a clerk or a scanner is sending go on into
    // the box they were meant for.
    m_notice = new QMessageBox(QMessageBox::Warning, QStringLiteral("脱机"), offlineNoticeText(), QMessageBox::Ok,
                               m_mainWindow);
    m_notice->setObjectName(QStringLiteral("ServerOfflineNotice"));
    if (!why.isEmpty())
        m_notice->setDetailedText(why);
    m_notice->setModal(false);
    m_notice->setWindowModality(Qt::NonModal);
    m_notice->setAttribute(Qt::WA_ShowWithoutActivating);
    m_notice->setAttribute(Qt::WA_DeleteOnClose);
    m_notice->show();
}

void ServerLink::closeNotice()
{
    if (m_notice)
        m_notice->close();
}

} // namespace kv
