// The progress window as the sign of a slow server: what the clerk sees while a request waits,
// and what 取消 does. The connection's own side (when it calls, what a stop does to the request)
// is tested against a real server in tests/platform/server/.
#include <QCoreApplication>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include "ui/ServerWaitWindow.h"

using namespace kv;

namespace {

void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace

TEST(ServerWaitWindow, ShowsTheSecondsKeepsTimersRunningAndCancelStopsTheWait)
{
    QMainWindow owner;
    auto *box = new QLineEdit(&owner);
    owner.setCentralWidget(box);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    box->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), box);
    ServerWaitWindow shown(&owner);
    int ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start(10);

    EXPECT_TRUE(shown.stillWaiting(1000, 65000));
    Tfrm_Progress *w = currentProgress();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("等待服务器"));
    EXPECT_EQ(w->lbCaption->text(), QStringLiteral("正在等待服务器应答，已等待 1 秒……"));
    EXPECT_TRUE(w->btnCancel->isVisibleTo(w));
    EXPECT_FALSE(owner.isEnabled()) << "the clerk cannot start anything else meanwhile";
    EXPECT_EQ(w->progress->maxValue(), 65);

    for (int ms = 1100; ms < 1600; ms += 100) {
        QThread::msleep(20); // the connection's poll between two calls
        EXPECT_TRUE(shown.stillWaiting(ms, 65000));
    }
    EXPECT_GT(ticks, 0) << "the clock keeps ticking while the request waits";
    EXPECT_TRUE(shown.stillWaiting(3200, 65000));
    EXPECT_EQ(w->lbCaption->text(), QStringLiteral("正在等待服务器应答，已等待 3 秒……"));
    EXPECT_EQ(w->progress->progress(), 3);

    QTest::mouseClick(w->btnCancel, Qt::LeftButton);
    EXPECT_FALSE(shown.stillWaiting(3300, 65000)) << "取消 stops the wait";
    shown.waitEnded();
    EXPECT_EQ(currentProgress(), nullptr);
    EXPECT_TRUE(owner.isEnabled()) << "the window is the clerk's again at once";
    EXPECT_EQ(owner.focusWidget(), box) << "and the box the clerk typed in has the focus";
    EXPECT_TRUE(QTest::qWaitForWindowActive(&owner));
    EXPECT_EQ(QApplication::focusWidget(), box);
    flushDeletes();

    // The next wait starts afresh.
    EXPECT_TRUE(shown.stillWaiting(1000, -1));
    ASSERT_TRUE(currentProgress());
    EXPECT_EQ(currentProgress()->progress->maxValue(), 3600) << "no bound of its own: an hour";
    shown.waitEnded();
    EXPECT_TRUE(owner.isEnabled());
    flushDeletes();
}

TEST(ServerWaitWindow, ALongRunsWindowCarriesTheWaitAndGetsItsLineBack)
{
    QMainWindow owner;
    ServerWaitWindow shown(&owner);
    {
        ProgressRun upload(&owner, QStringLiteral("大货录单"), QStringLiteral("上传 10/2000"), 2000);
        Tfrm_Progress *w = currentProgress();
        ASSERT_TRUE(w);
        ASSERT_FALSE(w->cancelOffered());

        EXPECT_TRUE(shown.stillWaiting(1200, 65000));
        EXPECT_EQ(currentProgress(), w) << "one progress window at a time";
        EXPECT_EQ(w->lbCaption->text(), QStringLiteral("正在等待服务器应答，已等待 1 秒……"));
        EXPECT_TRUE(w->btnCancel->isVisibleTo(w));
        shown.waitEnded();
        EXPECT_EQ(w->lbCaption->text(), QStringLiteral("上传 10/2000"));
        EXPECT_FALSE(w->cancelOffered()) << "the run offered no cancel of its own";
        EXPECT_FALSE(upload.cancelled());

        // Stopped by the clerk: the wait ends, and the run sees that it was asked to stop.
        EXPECT_TRUE(shown.stillWaiting(1200, 65000));
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_FALSE(shown.stillWaiting(1300, 65000));
        shown.waitEnded();
        EXPECT_TRUE(upload.cancelled());
    }
    EXPECT_TRUE(owner.isEnabled());
    flushDeletes();
}
