// The progress window: ShowProgress, StepProgress and the run guard, and the cancel button an
// export of many rows offers.
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/ProgressWindow.h"

using namespace kv;

namespace {

// Delivers pending deleteLater calls so a window the run finished is really destroyed before the
// next check or test.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace

TEST(ProgressCancel, TheButtonStopsTheRunAtItsNextStepAndTheOwnerComesBack)
{
    QMainWindow owner;
    int steps = 0;
    bool stopped = false;
    {
        ProgressRun run(&owner, QStringLiteral("导出"), QStringLiteral("正在处理"), 100, ProgressRun::Cancel::Offered);
        // QPointer goes null once the window is deleted, which tells a closed window from one
        // still open.
        QPointer<Tfrm_Progress> w = currentProgress();
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->btnCancel->isVisibleTo(w));
        EXPECT_EQ(w->btnCancel->text(), QStringLiteral("取消"));
        EXPECT_FALSE(owner.isEnabled());
        // cancelled() is read before each step; the click comes after the tenth step, so the loop
        // stops with steps at 10.
        for (int i = 1; i <= 100 && !run.cancelled(); ++i) {
            StepProgress(QStringLiteral("第%1条").arg(i), i == 100 ? 99 : i);
            ++steps;
            if (i == 10)
                QTest::mouseClick(w->btnCancel, Qt::LeftButton); // the clerk changes their mind
        }
        stopped = run.cancelled();
        // The click only raises the run's cancel flag; the window stays up until the run leaves
        // its scope.
        EXPECT_TRUE(w) << "cancelling asks the run to stop; the run closes the window";
        EXPECT_FALSE(owner.isEnabled());
    }
    EXPECT_TRUE(stopped);
    EXPECT_EQ(steps, 10);
    EXPECT_TRUE(owner.isEnabled()) << "leaving the run's scope finished the window";
    EXPECT_EQ(currentProgress(), nullptr);
    flushDeletes();
}

TEST(ProgressCancel, EscapeCancelsOnlyWhereCancelIsOffered)
{
    QMainWindow owner;
    {
        ProgressRun plain(&owner, QStringLiteral("批量计算"), QStringLiteral("开始"), 5);
        ASSERT_TRUE(currentProgress());
        EXPECT_FALSE(currentProgress()->btnCancel->isVisibleTo(currentProgress()));
        // Escape does nothing here: this run offers no cancel button.
        QTest::keyClick(currentProgress(), Qt::Key_Escape);
        EXPECT_FALSE(plain.cancelled()) << "a batch without a cancel button runs to its end";
    }
    flushDeletes();
    {
        ProgressRun run(&owner, QStringLiteral("导出"), QStringLiteral("开始"), 5, ProgressRun::Cancel::Offered);
        ASSERT_TRUE(currentProgress());
        QTest::keyClick(currentProgress(), Qt::Key_Escape);
        EXPECT_TRUE(run.cancelled());
        // After cancelling, the button is disabled, so a second press has nothing to do.
        EXPECT_FALSE(currentProgress()->btnCancel->isEnabled());
    }
    EXPECT_TRUE(owner.isEnabled());
    flushDeletes();
}

namespace {

class Progress : public ::testing::Test {
protected:
    // Sets CanClose before deleting a window a failed test left open, since a running window
    // refuses to close.
    void TearDown() override
    {
        // A test that failed half-way must not leave its window to the next one.
        if (Tfrm_Progress *w = currentProgress()) {
            w->CanClose = true;
            delete w;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QMainWindow owner;
};

} // namespace

// With a maximum of 3, each -1 step advances by one; the third step finishes the run and
// re-enables the owner, while the window is destroyed only on the deferred-delete flush.
TEST_F(Progress, MaximumThreeClosesOnTheThirdStep)
{
    ShowProgress(&owner, QStringLiteral("批量计算"), QStringLiteral("开始"), 3);
    QPointer<Tfrm_Progress> w = currentProgress();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("批量计算"));
    EXPECT_EQ(w->lbCaption->text(), QStringLiteral("开始"));
    EXPECT_FALSE(owner.isEnabled());
    EXPECT_TRUE(w->isEnabled()); // not disabled along with its owner

    StepProgress(QStringLiteral("第1条"), -1);
    StepProgress(QStringLiteral("第2条"), -1);
    ASSERT_EQ(currentProgress(), w.data());
    EXPECT_EQ(w->progress->progress(), 2);
    EXPECT_EQ(w->lbCaption->text(), QStringLiteral("第2条"));
    EXPECT_FALSE(owner.isEnabled());

    StepProgress(QStringLiteral("第3条"), -1);
    EXPECT_EQ(currentProgress(), nullptr);
    EXPECT_TRUE(owner.isEnabled());
    flushDeletes();
    EXPECT_TRUE(w.isNull());
}

TEST_F(Progress, MinusTwoFinishesWhereverItStands)
{
    ShowProgress(&owner, QStringLiteral("c"), QStringLiteral("t"), 10);
    StepProgress(QStringLiteral("t"), 4);
    ASSERT_NE(currentProgress(), nullptr);
    // -2 finishes the run at once, here at position 4 of 10.
    StepProgress(QStringLiteral("t"), -2);
    EXPECT_EQ(currentProgress(), nullptr);
    EXPECT_TRUE(owner.isEnabled());
}

TEST_F(Progress, NonPositiveMaximumShowsNothingAndStepsDoNothing)
{
    // A maximum of 0 opens no window, and steps with no window open change nothing.
    ShowProgress(&owner, QStringLiteral("c"), QStringLiteral("t"), 0);
    EXPECT_EQ(currentProgress(), nullptr);
    EXPECT_TRUE(owner.isEnabled());
    StepProgress(QStringLiteral("t"), -1);
    StepProgress(QStringLiteral("t"), -2);
    EXPECT_EQ(currentProgress(), nullptr);
    EXPECT_TRUE(owner.isEnabled());
}

TEST_F(Progress, SecondShowLeavesTheFirstWindowAlone)
{
    ShowProgress(&owner, QStringLiteral("第一"), QStringLiteral("一"), 5);
    Tfrm_Progress *first = currentProgress();
    QMainWindow other;
    // A second show while a window is open neither replaces the first window nor disables its own
    // owner.
    ShowProgress(&other, QStringLiteral("第二"), QStringLiteral("二"), 9);
    EXPECT_EQ(currentProgress(), first);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("第一"));
    EXPECT_EQ(first->lbCaption->text(), QStringLiteral("一"));
    EXPECT_EQ(first->progress->maxValue(), 5);
    EXPECT_TRUE(other.isEnabled());
}

TEST_F(Progress, CloseRequestsAreRefusedWhileRunning)
{
    ShowProgress(&owner, QStringLiteral("c"), QStringLiteral("t"), 3);
    QPointer<Tfrm_Progress> w = currentProgress();
    ASSERT_TRUE(w);
    // Alt+F4 reaches the window as a close request from the window system.
    EXPECT_FALSE(w->close());
    flushDeletes();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(currentProgress(), w.data());
    EXPECT_FALSE(owner.isEnabled());
}

TEST_F(Progress, RunGuardFinishesARunThatBreaksOff)
{
    try {
        ProgressRun run(&owner, QStringLiteral("c"), QStringLiteral("t"), 5);
        EXPECT_TRUE(run.running());
        StepProgress(QStringLiteral("t"), -1);
        // Unwinding past the ProgressRun runs its destructor, which finishes the window and
        // re-enables the owner.
        throw std::runtime_error("the run failed half-way");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(currentProgress(), nullptr);
    EXPECT_TRUE(owner.isEnabled());
}

TEST_F(Progress, RunGuardNeverClosesAnotherRunsWindow)
{
    ShowProgress(&owner, QStringLiteral("外层"), QStringLiteral("t"), 5);
    Tfrm_Progress *outer = currentProgress();
    {
        // The outer window is already open, so the inner run does not own it: running() is false
        // and its destructor leaves the window alone.
        ProgressRun inner(&owner, QStringLiteral("内层"), QStringLiteral("t"), 2);
        EXPECT_FALSE(inner.running());
    }
    EXPECT_EQ(currentProgress(), outer);
    EXPECT_FALSE(owner.isEnabled());
    StepProgress(QStringLiteral("t"), -2);
    EXPECT_TRUE(owner.isEnabled());
}

TEST_F(Progress, RunGuardLeavesAFinishedRunAsItIs)
{
    {
        ProgressRun run(&owner, QStringLiteral("c"), QStringLiteral("t"), 1);
        // The single step reaches the maximum of 1 and finishes the run itself, so the guard has
        // nothing left to close.
        StepProgress(QStringLiteral("t"), -1);
        EXPECT_FALSE(run.running());
        // A new run opened after this one finished belongs to someone else.
        ShowProgress(&owner, QStringLiteral("next"), QStringLiteral("t"), 3);
    }
    ASSERT_NE(currentProgress(), nullptr);
    EXPECT_EQ(currentProgress()->windowTitle(), QStringLiteral("next"));
    // -2 finishes the run opened inside the scope, so the fixture's teardown finds no window.
    StepProgress(QStringLiteral("t"), -2);
}
