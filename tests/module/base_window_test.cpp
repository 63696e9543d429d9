// The base work window: closing with unsaved changes, the host's close, showing, the Enter key
// and the registrations the host reads, on windows opened through the test host.

#include <QKeySequence>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "hostapi/HostInterface.h"
#include "support/ModuleWindows.h"
#include "support/TestHost.h"

using kv::Dialogs;
using kvtest::bootWindow;
using kvtest::changedDataSet;
using kvtest::flushDeletes;
using kvtest::MemoryDataSet;
using kvtest::ProbeWindow;
using kvtest::TestHost;

// ---------------------------------------------------------------- base window: closing

TEST(BaseWindow, AsksOncePerChangedClientDataSetAndCancelKeepsEverythingOpen)
{
    TestHost host;
    host.exec(QStringLiteral("frm_CenterEdit110"));
    QPointer<kv::Tfrm_BasicBoot> w = bootWindow(host, QStringLiteral("frm_CenterEdit"));
    ASSERT_TRUE(w);
    kv::ClientDataSet *unchanged = changedDataSet(w, 0);
    kv::ClientDataSet *first = changedDataSet(w, 2);
    kv::ClientDataSet *second = changedDataSet(new QWidget(w), 1);
    auto *staging = new MemoryDataSet(w);
    staging->open();
    int stagingClosed = 0;
    staging->beforeClose = [&](kv::DataSet &) { ++stagingClosed; };

    host.dialogs->answers << Dialogs::Ok << Dialogs::Cancel;
    EXPECT_FALSE(w->subWindow()->close());
    flushDeletes();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(host.dialogs->messages.size(), 2);
    for (const Dialogs::Message &m : host.dialogs->messages) {
        EXPECT_EQ(m.text, QStringLiteral("详细：您所做的操作并未保存，确定要关闭吗？"));
        EXPECT_EQ(m.caption, QStringLiteral("中心大货编辑"));
        EXPECT_EQ(m.icon, Dialogs::Icon::Question);
        EXPECT_EQ(m.buttons, Dialogs::Ok | Dialogs::Cancel);
        EXPECT_EQ(m.defaultButton, Dialogs::Cancel);
    }
    EXPECT_TRUE(unchanged->active());
    EXPECT_EQ(first->changeCount(), 2);
    EXPECT_EQ(second->changeCount(), 1);
    EXPECT_TRUE(staging->active());
    EXPECT_FALSE(host.messageNumbers(w).contains(1125));

    host.dialogs->clear();
    host.dialogs->answers << Dialogs::Ok << Dialogs::Ok;
    QWidget *closed = w;
    EXPECT_TRUE(w->subWindow()->close());
    EXPECT_EQ(host.dialogs->messages.size(), 2);
    EXPECT_EQ(stagingClosed, 1) << "every dataset closes with the window";
    flushDeletes();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(host.messageNumbers(closed).last(), 1125);
    EXPECT_EQ(host.moduleWindow(QStringLiteral("frm_CenterEdit")), nullptr);
}

TEST(BaseWindow, HostCloseSkipsTheQuestionAndActivationNoticeButStillAimsTheSearch)
{
    TestHost host;
    host.exec(QStringLiteral("frm_CenterEdit110"));
    QPointer<kv::Tfrm_BasicBoot> edit = bootWindow(host, QStringLiteral("frm_CenterEdit"));
    changedDataSet(edit, 1);
    host.exec(QStringLiteral("frm_CenterQuery110"));

    kv::HostMessageEvent closeRequest(kv::MsgCloseByHost, edit);
    QCoreApplication::sendEvent(edit, &closeRequest);
    EXPECT_TRUE(edit->property("ClosingByHost").toBool());
    const int searches = host.resetSearchCalls.size();
    const int notices = host.messageNumbers(edit).count(1124);
    host.mdiArea()->setActiveSubWindow(edit->subWindow());
    ASSERT_EQ(host.activeModuleWindow(), edit.data());
    EXPECT_EQ(host.messageNumbers(edit).count(1124), notices);
    EXPECT_EQ(host.resetSearchCalls.size(), searches + 1);

    EXPECT_TRUE(edit->close());
    flushDeletes();
    EXPECT_TRUE(edit.isNull());
    EXPECT_TRUE(host.dialogs->messages.isEmpty());
    host.exec(QStringLiteral("frm_CenterEdit110"));
    EXPECT_NE(bootWindow(host, QStringLiteral("frm_CenterEdit")), nullptr);
}

TEST(BaseWindow, ShowRegistersBeforeTheFirstActivationAndItsErrorsReachTheCaller)
{
    TestHost host;
    host.exec(QStringLiteral("frm_CenterQuery111"));
    host.resetSearchCalls.clear();

    auto *probe = new ProbeWindow;
    probe->view = new QWidget(probe);
    probe->createForm();
    probe->showForm();
    EXPECT_TRUE(probe->isVisible());
    EXPECT_EQ(host.resetSearchCalls, (QList<QObject *>{probe->view, probe->view}));
    EXPECT_EQ(host.messageNumbers(probe), (QList<int>{1127, 1124}));

    auto *failing = new ProbeWindow;
    failing->failShow = true;
    failing->createForm();
    EXPECT_THROW(failing->showForm(), kv::Error);
    EXPECT_FALSE(failing->isVisible());
    failing->failShow = false;
    failing->showForm(); // shown by the next attempt
    EXPECT_TRUE(failing->isVisible());
}

// ---------------------------------------------------------------- base window: keys

struct KeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool moves;
};

void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << QKeySequence(int(c.modifiers) | int(c.key)).toString().toStdString();
}

class EnterKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(EnterKey, MovesToTheNextControlWithoutModifiersAndTheControlStillGetsIt)
{
    const KeyCase &c = GetParam();
    TestHost host;
    ASSERT_TRUE(host.activate());
    host.exec(QStringLiteral("frm_CenterQuery111"));
    kv::Tfrm_BasicBoot *w = bootWindow(host, QStringLiteral("frm_CenterQuery"));
    ASSERT_NE(w, nullptr);
    // Three edits of our own, in a strip over the window's own controls.
    auto *strip = new QWidget(w);
    auto *layout = new QVBoxLayout(strip);
    QLineEdit *edits[3];
    for (QLineEdit *&e : edits)
        layout->addWidget(e = new QLineEdit(strip));
    strip->show();
    strip->raise();
    int returns = 0;
    QObject::connect(edits[0], &QLineEdit::returnPressed, [&] { ++returns; });
    edits[0]->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edits[0]->hasFocus(); }));

    QTest::keyClick(edits[0], c.key, c.modifiers);

    EXPECT_EQ(edits[1]->hasFocus(), c.moves);
    EXPECT_EQ(edits[0]->hasFocus(), !c.moves);
    EXPECT_FALSE(edits[2]->hasFocus()) << "one Enter moves one control";
    if (c.key == Qt::Key_Return || c.key == Qt::Key_Enter) {
        EXPECT_EQ(returns, 1) << "the control with the focus still receives its key";
    }
}

INSTANTIATE_TEST_SUITE_P(
    BaseWindow, EnterKey,
    ::testing::Values(KeyCase{Qt::Key_Return, Qt::NoModifier, true},
                      KeyCase{Qt::Key_Enter, Qt::KeypadModifier, true},
                      KeyCase{Qt::Key_Return, Qt::ControlModifier, false},
                      KeyCase{Qt::Key_Return, Qt::ShiftModifier, false},
                      KeyCase{Qt::Key_Return, Qt::AltModifier, false},
                      KeyCase{Qt::Key_A, Qt::NoModifier, false}));

// ---------------------------------------------------------------- base window: registrations

TEST(BaseWindow, RegistrationsReachTheHostAndTheSameDataViewIsHandedOverOnce)
{
    TestHost host;
    host.exec(QStringLiteral("frm_biggoodQuery111"));
    kv::Tfrm_BasicBoot *w = bootWindow(host, QStringLiteral("frm_biggoodQuery"));
    ASSERT_NE(w, nullptr);
    auto *view = new QWidget(w);
    auto *grid = new QWidget(view);
    view->setProperty("grid", QVariant::fromValue<QObject *>(grid));
    auto *plainView = new QWidget(w);
    auto *save = new QPushButton(w);
    auto *query = new QPushButton(w);
    int saves = 0;
    QObject::connect(save, &QPushButton::clicked, [&] { ++saves; });
    kv::ClientDataSet *cds = changedDataSet(w, 0);

    host.resetSearchCalls.clear();
    w->RegisterControls(view, cds, save, query);
    w->RegisterControls(view, cds, save, query);
    EXPECT_EQ(host.resetSearchCalls, (QList<QObject *>{grid}));
    EXPECT_EQ(w->property("DataViewGrid").value<QObject *>(), grid);
    EXPECT_EQ(w->property("QueryButton").value<QObject *>(), query);
    EXPECT_EQ(w->property("DataSet").value<QObject *>(), cds);
    ASSERT_TRUE(QMetaObject::invokeMethod(w->property("SaveButton").value<QObject *>(), "click"));
    EXPECT_EQ(saves, 1);

    w->setDataView(plainView); // a view without a grid of its own is its own grid
    w->setDataView(nullptr);
    EXPECT_EQ(host.resetSearchCalls, (QList<QObject *>{grid, plainView, nullptr}));
    EXPECT_EQ(w->property("DataViewGrid").value<QObject *>(), nullptr);

    w->setDataView(view);
    host.exec(QStringLiteral("frm_CenterQuery111"));
    host.resetSearchCalls.clear();
    host.exec(QStringLiteral("frm_biggoodQuery111")); // activation aims the search at its grid
    EXPECT_EQ(host.resetSearchCalls, (QList<QObject *>{grid}));
}

