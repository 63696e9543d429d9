#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <memory>

#include "server/ServerConnection.h"

#include <QMessageBox>
class QTimer;
class QWidget;

namespace kv {

struct HostSettings;
class ServerWaitWindow;
class ServerWatch;

// The host's line to its server: whether it works online, the server's clock, and what a
// workstation shows while the server keeps it waiting.
//
// - Offline by itself: when the connection finds the server out of reach (no connection, a
//   broken one, its own wait run out) the host works offline: entry goes on into the staging
//   store, the upload waits. A notice says so once, without taking the keys a clerk (or a
//   scanner) is typing. The server is asked again in the background every few seconds, and the
//   host is online again as soon as it answers.
// - Offline by hand: the clerk's choice stands until the clerk takes it back.
// - The clock: the server's time is the workstation's plus the difference taken when the
//   connection was made and again by the background question now and then; reading it never
//   waits for the server.
// - A request that waits more than a second shows the progress window with the seconds and 取消.
class ServerLink : public QObject {
    Q_OBJECT
public:
    explicit ServerLink(QWidget *mainWindow);
    ~ServerLink() override;

    // Listens to the connection and takes its clock. `online` is how the settings start.
    void attach(ServerConnection *server, const HostSettings &settings, bool online);

    bool online() const { return m_online; }
    bool offlineByHand() const { return m_byHand; }
    void setOfflineByHand(bool offline);
    QDateTime serverNow() const { return QDateTime::currentDateTime().addSecs(m_clockOffsetSecs); }
    // The notice of the last time the host went offline by itself, while it stands.
    QMessageBox *offlineNotice() const { return m_notice; }
    ServerWatch *watch() const { return m_watch; }

    static QString offlineNoticeText();
    static constexpr int kProbeOfflineMs = 5000;          // asking again while offline
    static constexpr int kProbeOnlineMs = 10 * 60 * 1000; // the clock taken again

signals:
    void onlineChanged(bool online);

private:
    void reachability(const ServerConnection::Reachability &what);
    void setOnline(bool online);
    void showNotice(const QString &why);
    void closeNotice();
    void scheduleProbe();

    QWidget *m_mainWindow;
    std::unique_ptr<ServerWaitWindow> m_waitWindow;
    ServerWatch *m_watch = nullptr;
    QTimer *m_probeTimer = nullptr;
    ServerConnection *m_server = nullptr;
    qint64 m_clockOffsetSecs = 0;
    bool m_online = true;
    bool m_byHand = false;
    QPointer<QMessageBox> m_notice;
};

} // namespace kv
