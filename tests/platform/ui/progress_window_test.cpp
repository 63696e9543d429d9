// The progress window's cancel button, as an export of many rows offers it.
#include <QCoreApplication>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/ProgressWindow.h"

using namespace kv;

namespace {

void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace

TEST(ProgressCancel, TheButtonStopsTheRunAtItsNextStepAndTheOwnerComesBack)
{
    QMainWindow owner;
    int steps = 0;
    bool stopped = false;
    {
        ProgressRun run(&owner, QStringLiteral("导出"), QStringLiteral("正在处理"), 100, ProgressRun::Cancel::Offered);
        QPointer<Tfrm_Progress> w = currentProgress();
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->btnCancel->isVisibleTo(w));
        EXPECT_EQ(w->btnCancel->text(), QStringLiteral("取消"));
        EXPECT_FALSE(owner.isEnabled());
        for (int i = 1; i <= 100 && !run.cancelled(); ++i) {
            StepProgress(QStringLiteral("第%1条").arg(i), i == 100 ? 99 : i);
            ++steps;
            if (i == 10)
                QTest::mouseClick(w->btnCancel, Qt::LeftButton); // the clerk changes their mind
        }
        stopped = run.cancelled();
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
        QTest::keyClick(currentProgress(), Qt::Key_Escape);
        EXPECT_FALSE(plain.cancelled()) << "a batch without a cancel button runs to its end";
    }
    flushDeletes();
    {
        ProgressRun run(&owner, QStringLiteral("导出"), QStringLiteral("开始"), 5, ProgressRun::Cancel::Offered);
        ASSERT_TRUE(currentProgress());
        QTest::keyClick(currentProgress(), Qt::Key_Escape);
        EXPECT_TRUE(run.cancelled());
        EXPECT_FALSE(currentProgress()->btnCancel->isEnabled());
    }
    EXPECT_TRUE(owner.isEnabled());
    flushDeletes();
}
