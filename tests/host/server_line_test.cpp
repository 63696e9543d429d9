// The host's line to its server: offline by itself and back, by hand, the clock that never
// waits, and the background question that finds the server again.
#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include "DemoData.h"
#include "HostMainWindow.h"
#include "HostSettings.h"
#include "PriceService.h"
#include "ServerLink.h"
#include "ServerSetup.h"
#include "ServerWatch.h"
#include "server/SqliteServer.h"
#include "DemoHostFixture.h"
#include "support/TestServer.h"

using namespace kv;

namespace {

SqliteServer &lineServer() { return kvtest::demoServer(); }

struct HostOnline : kvtest::HostWithSites {
    QString offline() const { return window.globalValue(QStringLiteral("Offline")); }
    QString status() const
    {
        QString all;
        for (const QLabel *l : window.statusBar()->findChildren<QLabel *>())
            all += l->text();
        return all;
    }
    QAction *workOffline() const { return window.findChild<QAction *>(QStringLiteral("actWorkOffline")); }
};

} // namespace

TEST(ServerLine, ALostServerTurnsTheHostOfflineOnceAndAServerFoundTurnsItBack)
{
    HostOnline host;
    ASSERT_EQ(host.offline(), QStringLiteral("Connection"));
    EXPECT_TRUE(host.status().contains(QStringLiteral("在线")));

    lineServer().reportReachability({false, QStringLiteral("与服务器的连接断开了，本次操作没有完成。"), 0});
    EXPECT_EQ(host.offline(), QStringLiteral("DisConnection"));
    EXPECT_TRUE(host.status().contains(QStringLiteral("脱机")));
    ASSERT_TRUE(host.workOffline());
    EXPECT_TRUE(host.workOffline()->isChecked());
    QMessageBox *notice = host.window.serverLink()->offlineNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), QStringLiteral("服务器连接中断，已转为脱机：录入的运单保存在本机，恢复连接后再上传。"));
    EXPECT_FALSE(notice->isModal()) << "the keys of a clerk (or a scanner) go on into their box";
    EXPECT_TRUE(notice->testAttribute(Qt::WA_ShowWithoutActivating));

    // Said once: a second failure while offline changes nothing.
    lineServer().reportReachability({false, QStringLiteral("again"), 0});
    EXPECT_EQ(host.window.serverLink()->offlineNotice(), notice);

    // Found again (a connection made): online, the notice gone, the server's clock taken.
    lineServer().reportReachability({true, QString(), 3600});
    EXPECT_EQ(host.offline(), QStringLiteral("Connection"));
    EXPECT_TRUE(host.status().contains(QStringLiteral("在线")));
    EXPECT_FALSE(host.workOffline()->isChecked());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host.window.serverLink()->offlineNotice(), nullptr);
    const qint64 ahead = QDateTime::currentDateTime().secsTo(host.window.property("ServerDateTime").toDateTime());
    EXPECT_NEAR(double(ahead), 3600.0, 2.0) << "the clock is the workstation's moved by the server's difference";
}

TEST(ServerLine, OfflineByHandStandsUntilTheClerkTakesItBack)
{
    HostOnline host;
    host.workOffline()->trigger();
    EXPECT_EQ(host.offline(), QStringLiteral("DisConnection"));
    EXPECT_EQ(host.window.serverLink()->offlineNotice(), nullptr) << "the clerk knows: nothing to tell";

    lineServer().reportReachability({true, QString(), 0});
    EXPECT_EQ(host.offline(), QStringLiteral("DisConnection")) << "a server found does not overrule the clerk";

    host.workOffline()->trigger();
    EXPECT_EQ(host.offline(), QStringLiteral("Connection"));
    EXPECT_TRUE(host.status().contains(QStringLiteral("在线")));
}

TEST(ServerLine, TheClockNeverAsksTheServer)
{
    // A server whose clock cannot be read: the host's clock runs on the workstation's.
    struct NoClock : SqliteServer {
        NoClock() : SqliteServer(QStringLiteral(":memory:")) {}
        int asked = 0;
        QDateTime serverTime() override
        {
            ++asked;
            return QDateTime::currentDateTime().addSecs(-120);
        }
    } server;
    HostMainWindow window;
    window.setServer(&server);
    const int atStart = server.asked;
    for (int i = 0; i < 5; ++i)
        window.property("ServerDateTime").toDateTime();
    EXPECT_EQ(server.asked, atStart);
    const qint64 behind = window.property("ServerDateTime").toDateTime().secsTo(QDateTime::currentDateTime());
    EXPECT_NEAR(double(behind), 120.0, 2.0);
}

TEST(ServerLine, TheBackgroundQuestionFindsARealServerAndNoneWhereNothingListens)
{
    KV_REQUIRE_ENGINE(kvtest::Engine::Postgres);
    ServerWatch there(kvtest::postgresConnectionString(), QString(), PgServer::Limits());
    QSignalSpy reached(&there, &ServerWatch::reached);
    there.probe();
    ASSERT_TRUE(reached.wait(15000));
    EXPECT_LE(std::abs(reached.first().first().toLongLong()), 2);

    // A port nothing listens on: not reached, in words for the clerk, and no window waited.
    ServerWatch nowhere(QStringLiteral("host=127.0.0.1 port=1 dbname=x user=x"), QString(), PgServer::Limits());
    QSignalSpy missed(&nowhere, &ServerWatch::notReached);
    nowhere.probe();
    EXPECT_TRUE(nowhere.probing());
    EXPECT_EQ(missed.count(), 0) << "the question is asked on a thread of its own, the answer comes later";
    ASSERT_TRUE(missed.wait(15000));
    EXPECT_TRUE(missed.first().first().toString().startsWith(QStringLiteral("无法连接服务器")));
}
