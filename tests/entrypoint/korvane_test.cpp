// The module's entry point, the host context, the base work window and the price service, driven
// through the test host exactly as the host program drives them.

#include <QCursor>
#include <QKeySequence>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "data/TextCollation.h"
#include "support/TestHost.h"
#include "center/Ufrm_CenterEdit.h"
#include "center/Ufrm_CenterRecord.h"
#include "entry/ufrm_biggoodCenterInput.h"
#include "entry/ufrm_biggoodInput.h"
#include "module/HostContext.h"
#include "entrypoint/Korvane.h"
#include "module/PriceFunction.h"
#include "module/udm_BasicData.h"
#include "module/udm_GlobalData.h"
#include "module/ufrm_BasicBoot.h"
#include "queries/Ufrm_CenterQuery.h"
#include "ui/BusyCursor.h"
#include "ui/DataSource.h"
#include "util/WorkstationFolders.h"

using kv::Dialogs;
using kvtest::TestHost;

namespace {

void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

kv::Tfrm_BasicBoot *window(const TestHost &host, const QString &name)
{
    return qobject_cast<kv::Tfrm_BasicBoot *>(host.moduleWindow(name));
}

// A client dataset of the window with `changes` posted rows pending.
kv::ClientDataSet *changedDataSet(QObject *owner, int changes)
{
    auto *cds = new kv::ClientDataSet(owner);
    cds->createDataSet({{QStringLiteral("BILL_CODE"), kv::FieldType::String, 20}});
    for (int i = 0; i < changes; ++i) {
        cds->append();
        cds->field(0)->setAsString(QString::number(100000000000LL + i));
        cds->post();
    }
    return cds;
}

// A dataset that is not a client dataset, like the entry windows' staging queries.
class MemoryDataSet : public kv::DataSet {
public:
    using kv::DataSet::DataSet;

protected:
    void doOpen(kv::FieldDefs &defs, QVector<kv::Row> &) override
    {
        defs = {{QStringLiteral("A"), kv::FieldType::String, 10}};
    }
};

// A work window with client datasets of its own, one of them inside a child widget.
class ProbeWindow : public kv::Tfrm_BasicBoot {
public:
    ProbeWindow()
    {
        setWindowTitle(QStringLiteral("探针"));
        direct = new kv::ClientDataSet(this);
        auto *panel = new QWidget(this);
        nested = new kv::ClientDataSet(panel);
    }
    kv::ClientDataSet *direct;
    kv::ClientDataSet *nested;
    QWidget *view = nullptr;     // registered when shown, as the work windows do
    bool failShow = false;

protected:
    void FormShow() override
    {
        if (failShow)
            throw kv::Error(QStringLiteral("显示失败"));
        RegisterControls(view, direct, nullptr, nullptr);
    }
};

} // namespace

// ---------------------------------------------------------------- dispatch

struct DispatchCase {
    const char *input;
    const char *window;  // objectName of the window opened; nullptr: none
    const char *caption;
    const char *rights;  // Right1..3 as "0"/"1"
};

void PrintTo(const DispatchCase &c, std::ostream *os) { *os << '"' << c.input << '"'; }

class Dispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatch, OpensTheRowsWindowWithItsRightsOrSaysItDoesNotExist)
{
    const DispatchCase &c = GetParam();
    TestHost host;
    host.exec(QString::fromUtf8(c.input));

    if (!c.window) {
        EXPECT_TRUE(host.moduleWindows().isEmpty());
        ASSERT_EQ(host.dialogs->messages.size(), 1);
        const Dialogs::Message &m = host.dialogs->last();
        EXPECT_EQ(m.text, QStringLiteral("详细：此窗体不存在！"));
        EXPECT_EQ(m.caption, QStringLiteral("DLL调用"));
        EXPECT_EQ(m.icon, Dialogs::Icon::Stop);
        EXPECT_EQ(m.buttons, int(Dialogs::Ok));
        return;
    }
    EXPECT_TRUE(host.dialogs->messages.isEmpty()) << host.dialogs->texts().join('\n').toStdString();
    ASSERT_EQ(host.moduleWindows().size(), 1);
    kv::Tfrm_BasicBoot *w = window(host, QString::fromUtf8(c.window));
    ASSERT_NE(w, nullptr) << "no boot window " << c.window;
    EXPECT_EQ(QString::fromUtf8(w->metaObject()->className()),
              QStringLiteral("kv::T") + QString::fromUtf8(c.window));
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.caption));
    EXPECT_TRUE(w->isVisible());
    ASSERT_NE(w->subWindow(), nullptr);
    EXPECT_TRUE(w->subWindow()->isMaximized());
    EXPECT_EQ(host.activeModuleWindow(), w);
    const QString rights = QStringLiteral("%1%2%3").arg(int(w->property("Right1").toBool()))
                               .arg(int(w->property("Right2").toBool()))
                               .arg(int(w->property("Right3").toBool()));
    EXPECT_EQ(rights, QString::fromLatin1(c.rights));
}

INSTANTIATE_TEST_SUITE_P(
    ModuleEntry, Dispatch,
    ::testing::Values(
        DispatchCase{"frm_biggoodInput110", "frm_biggoodInput", "大货录单", "110"},
        DispatchCase{"frm_biggoodCenterInput011", "frm_biggoodCenterInput", "大货中心代理录入", "011"},
        DispatchCase{"frm_biggoodQuery100", "frm_biggoodQuery", "寄件大货查询", "100"},
        DispatchCase{"frm_acceptInput001", "frm_acceptInput", "派件大货查询", "001"},
        DispatchCase{"frm_CenterQuery111", "frm_CenterQuery", "中心大货查询", "111"},
        DispatchCase{"frm_CenterQuery000", "frm_CenterQuery", "中心大货查询", "000"},
        DispatchCase{"frm_CenterQuery1x1", "frm_CenterQuery", "中心大货查询", "101"},
        DispatchCase{"frm_CenterEdit010", "frm_CenterEdit", "中心大货编辑", "010"},
        DispatchCase{"frm_CenterRecord101", "frm_CenterRecord", "大货批量录帐", "101"},
        DispatchCase{"frm_dispGoodsQuery111", "frm_dispGoodsQuery", "查询派件中的大货", "000"},
        DispatchCase{"frm_notAdvanceQuery111", "frm_notAdvanceQuery", "大货未入预付款查询", "000"},
        DispatchCase{"frm_centerquery111", nullptr, nullptr, nullptr},
        DispatchCase{"frm_biggoodInput", nullptr, nullptr, nullptr},
        DispatchCase{"frm_CenterQuery11", nullptr, nullptr, nullptr},
        DispatchCase{"111", nullptr, nullptr, nullptr},
        DispatchCase{"", nullptr, nullptr, nullptr}));

TEST(ModuleEntry, SecondCallBringsTheOpenWindowToTheFrontAndKeepsItsRights)
{
    TestHost host;
    host.exec(QStringLiteral("frm_biggoodInput110"));
    QPointer<kv::Tfrm_BasicBoot> first = window(host, QStringLiteral("frm_biggoodInput"));
    host.exec(QStringLiteral("frm_CenterQuery111"));
    ASSERT_NE(host.activeModuleWindow(), first.data());

    host.exec(QStringLiteral("frm_biggoodInput010"));
    EXPECT_EQ(host.moduleWindows().size(), 2);
    EXPECT_EQ(host.activeModuleWindow(), first.data());
    EXPECT_TRUE(first->right1());
    EXPECT_TRUE(first->right2());
    EXPECT_FALSE(first->right3());
    EXPECT_EQ(host.messageNumbers(first).count(int(kv::MsgWindowCreated)), 1);
}

TEST(ModuleEntry, NotifiesCreationThenActivationAndClosingEmptiesTheSlot)
{
    TestHost host;
    host.exec(QStringLiteral("frm_CenterEdit110"));
    QPointer<kv::Tfrm_BasicBoot> w = window(host, QStringLiteral("frm_CenterEdit"));
    ASSERT_TRUE(w);
    EXPECT_EQ(host.messageNumbers(w), (QList<int>{1127, 1124}));
    // The grid of the data view the window registered when shown, aimed at again on activation.
    ASSERT_EQ(host.resetSearchCalls.size(), 2);
    EXPECT_NE(host.resetSearchCalls[0], nullptr);
    EXPECT_EQ(host.resetSearchCalls[0], host.resetSearchCalls[1]);
    auto *grid = qobject_cast<QWidget *>(host.resetSearchCalls[0]);
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(w->isAncestorOf(grid));

    QWidget *closed = w;
    ASSERT_TRUE(w->subWindow()->close());
    EXPECT_EQ(host.messageNumbers(closed), (QList<int>{1127, 1124, 1125}));

    // The slot is empty at once, before the closed window is actually deleted.
    host.exec(QStringLiteral("frm_CenterEdit000"));
    auto *again = qobject_cast<kv::Tfrm_BasicBoot *>(host.activeModuleWindow());
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, closed);
    EXPECT_EQ(again->objectName(), QStringLiteral("frm_CenterEdit"));
    EXPECT_EQ(host.messageNumbers().count(1127), 2);
    flushDeletes();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(host.moduleWindows(), (QList<QWidget *>{again}));
    EXPECT_FALSE(again->right1()) << "a new window takes the new rights";
}

TEST(ModuleEntry, FailureWhileOpeningIsReportedAsAFailedCallAndLeavesTheSlotEmpty)
{
    TestHost host;
    // A main window without an MDI area cannot hold a work window.
    auto *area = host.takeCentralWidget();
    host.exec(QStringLiteral("frm_CenterQuery111"));
    ASSERT_EQ(host.dialogs->messages.size(), 1);
    const Dialogs::Message &m = host.dialogs->last();
    EXPECT_TRUE(m.text.startsWith(QStringLiteral("详细：因为"))) << m.text.toStdString();
    EXPECT_TRUE(m.text.endsWith(QStringLiteral("调用失败！"))) << m.text.toStdString();
    EXPECT_EQ(m.caption, QStringLiteral("DLL调用"));
    EXPECT_EQ(m.icon, Dialogs::Icon::Stop);

    host.setCentralWidget(area);
    host.dialogs->clear();
    host.exec(QStringLiteral("frm_CenterQuery111"));
    EXPECT_TRUE(host.dialogs->messages.isEmpty());
    EXPECT_NE(window(host, QStringLiteral("frm_CenterQuery")), nullptr);
}

TEST(ModuleEntry, HostConnectionIsAdoptedOnceAndWindowsKeepTheirOwn)
{
    TestHost host;
    host.exec(QStringLiteral("frm_CenterQuery111"));
    ASSERT_NE(kv::dm_BasicData, nullptr);
    EXPECT_EQ(kv::dm_BasicData->HostConnection, &host.server());

    auto *probe = new ProbeWindow;
    probe->createForm();
    probe->showForm();
    EXPECT_EQ(probe->direct->remoteServer(), &host.server());
    EXPECT_EQ(probe->nested->remoteServer(), &host.server());

    // The same connection again leaves the command datasets alone.
    kv::dm_BasicData->comm->setRemoteServer(nullptr);
    host.exec(QStringLiteral("frm_CenterEdit111"));
    EXPECT_EQ(kv::dm_BasicData->comm->remoteServer(), nullptr);

    kv::SqliteServer other;
    host.exec(QStringLiteral("frm_CenterEdit111"), &other);
    EXPECT_EQ(kv::dm_BasicData->HostConnection, &other);
    for (kv::ClientDataSet *cds : {kv::dm_BasicData->comm, kv::dm_BasicData->comm1,
                                   kv::dm_BasicData->comm2})
        EXPECT_EQ(cds->remoteServer(), &other) << cds->objectName().toStdString();
    EXPECT_EQ(probe->direct->remoteServer(), &host.server());
    EXPECT_EQ(probe->nested->remoteServer(), &host.server());
    host.exec(QStringLiteral("frm_CenterEdit111"), &host.server());
}

// ---------------------------------------------------------------- host context

TEST(HostContext, ValueLookupsIgnoreTheCaseOfAToZOnlyWhateverTheRememberedPosition)
{
    TestHost host;
    host.setGlobalValue(QStringLiteral("Ä税率"), QStringLiteral("umlaut"));
    host.setGlobalValue(QStringLiteral("ＦＵＬＬ"), QStringLiteral("fullwidth"));
    kv::resetGlobalLookupPositions();
    const QString site = QStringLiteral("上海浦东网点");
    const struct {
        const char *name;
        QString expected;
    } asks[] = {
        {"SITE", site},
        {"Site", site},
        {"site", site},
        {"employeeName", QStringLiteral("测试员")},
        {"employeeCode", QStringLiteral("9001")},
        {"employeeName", QStringLiteral("测试员")},
        {"EMPLOYEECODE", QStringLiteral("9001")},
        {"offline", QStringLiteral("Connection")},
        {"ä税率", QString()},      // only A-Z fold
        {"Ä税率", QStringLiteral("umlaut")},
        {"ｆｕｌｌ", QString()},
        {"noSuchValue", QString()},
        {"OwnerSite", site},
    };
    for (const auto &a : asks)
        EXPECT_EQ(kv::GlobalValue(QString::fromUtf8(a.name)), a.expected) << a.name;
    EXPECT_TRUE(host.dialogs->messages.isEmpty());
}

TEST(HostContext, ListThatShrankBelowTheRememberedPositionIsSearchedFromTheStart)
{
    TestHost host;
    kv::resetGlobalLookupPositions();
    ASSERT_EQ(kv::GlobalValue(QStringLiteral("calcprice")),
              kvtest::RecordingPriceService::addressText());
    ASSERT_EQ(kv::GlobalCds(QStringLiteral("LOGINSITE")), host.globalDataSet(QStringLiteral("loginSite")));
    while (host.globalValues().size() > 3)
        host.removeGlobalValue(host.globalValues().last()->objectName());
    host.removeGlobalDataSet(QStringLiteral("AllSite"));
    host.removeGlobalDataSet(QStringLiteral("LoginSiteOwner"));

    EXPECT_EQ(kv::GlobalValue(QStringLiteral("site")), QStringLiteral("上海浦东网点"));
    EXPECT_EQ(kv::GlobalValue(QStringLiteral("CalcPrice")), QString());
    EXPECT_EQ(kv::GlobalCds(QStringLiteral("loginsite")), host.globalDataSet(QStringLiteral("loginSite")));
}

TEST(HostContext, MissingDataSetFailsWithItsNameAsAsked)
{
    TestHost host;
    EXPECT_EQ(kv::GlobalCds(QStringLiteral("allsite")), host.globalDataSet(QStringLiteral("AllSite")));
    try {
        kv::GlobalCds(QStringLiteral("NoSuchSites"));
        FAIL() << "no error";
    } catch (const kv::Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("全局数据集\"NoSuchSites\"不存在！"));
    }
    host.setServerDateTime(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)));
    EXPECT_EQ(kv::hostServerDateTime(), QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)));
}

TEST(HostContext, LoadCopiesTheSiteDataSetsOnceAndReportsAMissingOne)
{
    TestHost host;
    kv::moduleUnload();
    kv::moduleLoad();
    ASSERT_NE(kv::dm_GlobalData, nullptr);
    kv::ClientDataSet *all = kv::dm_GlobalData->cdsAllSite;
    ASSERT_EQ(all->recordCount(), 6);
    QStringList centers;
    for (all->first(); !all->eof(); all->next())
        centers << all->fieldByName(QStringLiteral("SUPERIOR_FINANCE_CENTER"))->asString();
    // In the order the grids sort text in (pinyin: 北京 before 上海).
    QStringList sorted = centers;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QString &a, const QString &b) { return kv::collateTexts(a, b, false) < 0; });
    EXPECT_EQ(centers, sorted);
    EXPECT_FALSE(all->indexName().isEmpty());
    EXPECT_TRUE(all->locate(QStringLiteral("SITE_NAME"), QStringLiteral("杭州西湖网点")));
    EXPECT_EQ(kv::dm_GlobalData->cdsAllSite2->fieldByName(QStringLiteral("SITE_NAME"))->asString(),
              QStringLiteral("上海浦东网点")) << "the second copy keeps the host's order";
    EXPECT_EQ(kv::dm_GlobalData->cdsLoginSiteOwner->recordCount(), 1);
    EXPECT_EQ(kv::dm_GlobalData->ds_AllSite->dataSet(), all);
    ASSERT_NE(kv::moduleStorageManager(), nullptr);
    EXPECT_EQ(kv::moduleStorageManager()->iniFileName(),
              kv::WorkstationFolders::settingsBase() + QStringLiteral("/WindowsIni/Korvane.ini"));
    EXPECT_FALSE(kv::moduleStorageManager()->iniFileName().startsWith(QCoreApplication::applicationDirPath()))
        << "tests keep their settings out of the program folder";

    // A snapshot: later changes of the host's dataset do not show.
    kv::ClientDataSet *hostSites = host.globalDataSet(QStringLiteral("AllSite"));
    hostSites->append();
    hostSites->fieldByName(QStringLiteral("SITE_NAME"))->setAsString(QStringLiteral("新开网点"));
    hostSites->post();
    EXPECT_EQ(all->recordCount(), 6);

    host.removeGlobalDataSet(QStringLiteral("LoginSiteOwner"));
    kv::moduleUnload();
    kv::moduleLoad();
    ASSERT_EQ(host.dialogs->messages.size(), 1);
    EXPECT_EQ(host.dialogs->last().text, QStringLiteral("全局数据集\"LoginSiteOwner\"不存在！"));
    EXPECT_EQ(host.dialogs->last().icon, Dialogs::Icon::Error);
    ASSERT_NE(kv::dm_GlobalData, nullptr);
    EXPECT_EQ(kv::dm_GlobalData->cdsAllSite->recordCount(), 7);
    EXPECT_FALSE(kv::dm_GlobalData->cdsLoginSiteOwner->active());
    EXPECT_FALSE(kv::dm_GlobalData->cdsAllSite2->active());
    ASSERT_NE(kv::moduleStorageManager(), nullptr) << "loading goes on";

    host.exec(QStringLiteral("frm_CenterQuery111"));
    auto *w = window(host, QStringLiteral("frm_CenterQuery"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Prop.storageManager(), kv::moduleStorageManager());
}

// ---------------------------------------------------------------- base window: closing

TEST(BaseWindow, AsksOncePerChangedClientDataSetAndCancelKeepsEverythingOpen)
{
    TestHost host;
    host.exec(QStringLiteral("frm_CenterEdit110"));
    QPointer<kv::Tfrm_BasicBoot> w = window(host, QStringLiteral("frm_CenterEdit"));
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
    QPointer<kv::Tfrm_BasicBoot> edit = window(host, QStringLiteral("frm_CenterEdit"));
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
    EXPECT_NE(window(host, QStringLiteral("frm_CenterEdit")), nullptr);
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
    kv::Tfrm_BasicBoot *w = window(host, QStringLiteral("frm_CenterQuery"));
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
    ModuleEntry, EnterKey,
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
    kv::Tfrm_BasicBoot *w = window(host, QStringLiteral("frm_biggoodQuery"));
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

// ---------------------------------------------------------------- price function

TEST(PriceService, BothFormsPassTheirArgumentsInPlaceAsGbkAndReturnTheAmountUnchanged)
{
    TestHost host;
    host.exec(QStringLiteral("frm_CenterEdit111"));
    auto *w = qobject_cast<kv::Tfrm_CenterEdit *>(host.moduleWindow(QStringLiteral("frm_CenterEdit")));
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->priceFunction(), nullptr);
    const kv::PriceFunction &price = *w->priceFunction();
    auto &calls = kvtest::RecordingPriceService::calls();

    kvtest::RecordingPriceService::result() = 12.345;
    EXPECT_EQ(price.price11(QStringLiteral("上海浦东网点"), QStringLiteral("北京朝阳网点"),
                            QStringLiteral("物品"), 31.5, QString(), QStringLiteral("中心大货费"),
                            QStringLiteral("七"), QString(), QStringLiteral("1"), 1.0,
                            QStringLiteral("十一")),
              12.345);
    kvtest::RecordingPriceService::result() = 0;
    EXPECT_EQ(price.price14(QStringLiteral("上海浦东网点"), QString(), QStringLiteral("北京朝阳网点"),
                            QStringLiteral("物品"), 45.25, QStringLiteral("班车"),
                            QStringLiteral("派件大货费"), QStringLiteral("八"), QString(),
                            QStringLiteral("1"), 1.0, QStringLiteral("上海财务中心"),
                            QStringLiteral("北京财务中心"), QStringLiteral("2024-05-20 10:30:00")),
              0.0);
    kvtest::RecordingPriceService::result() = 7.5;
    EXPECT_EQ(price.fee11(QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("中心大货费"), 2.0,
                          QStringLiteral("货款")),
              7.5);
    EXPECT_EQ(price.fee14(QStringLiteral("甲"), QStringLiteral("乙"), 3.0, QStringLiteral("大货费"),
                          QStringLiteral("丙"), QStringLiteral("丁"), QStringLiteral("2024-01-02 03:04:05")),
              7.5);

    const QVariant null;
    ASSERT_EQ(calls.size(), 4);
    EXPECT_EQ(calls[0].form, 11);
    EXPECT_EQ(calls[0].args,
              (QVariantList{QStringLiteral("上海浦东网点"), QStringLiteral("北京朝阳网点"),
                            QStringLiteral("物品"), 31.5, null, QStringLiteral("中心大货费"),
                            QStringLiteral("七"), null, QStringLiteral("1"), 1.0,
                            QStringLiteral("十一")}));
    EXPECT_EQ(calls[1].form, 14);
    EXPECT_EQ(calls[1].args,
              (QVariantList{QStringLiteral("上海浦东网点"), null, QStringLiteral("北京朝阳网点"),
                            QStringLiteral("物品"), 45.25, QStringLiteral("班车"),
                            QStringLiteral("派件大货费"), QStringLiteral("八"), null,
                            QStringLiteral("1"), 1.0, QStringLiteral("上海财务中心"),
                            QStringLiteral("北京财务中心"), QStringLiteral("2024-05-20 10:30:00")}));
    EXPECT_EQ(calls[2].args,
              (QVariantList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("中心大货费"),
                            2.0, null, QStringLiteral("货款"), null, null, QStringLiteral("1"), 1.0,
                            null}));
    EXPECT_EQ(calls[3].args,
              (QVariantList{QStringLiteral("甲"), null, QStringLiteral("乙"), QStringLiteral("物品"),
                            3.0, QStringLiteral("班车"), QStringLiteral("大货费"), null, null,
                            QStringLiteral("1"), 1.0, QStringLiteral("丙"), QStringLiteral("丁"),
                            QStringLiteral("2024-01-02 03:04:05")}));

    // Text that GBK cannot carry never reaches the host.
    EXPECT_THROW(price.fee11(QStringLiteral("😀"), QStringLiteral("乙"), QStringLiteral("物品"), 1.0,
                             QStringLiteral("大货费")),
                 kv::Error);
    EXPECT_EQ(calls.size(), 4);
}

TEST(PriceService, CalcPriceThatIsNotAWholeNumberFailsCreationAndTheWindowStillOpens)
{
    const char *pricing[] = {"frm_biggoodInput", "frm_biggoodCenterInput", "frm_CenterQuery",
                             "frm_CenterEdit", "frm_CenterRecord"};
    for (const QString &text : {QStringLiteral("12ab"), QString()}) {
        TestHost host;
        if (text.isEmpty())
            host.removeGlobalValue(QStringLiteral("CalcPrice"));
        else
            host.setGlobalValue(QStringLiteral("CalcPrice"), text);
        for (const char *name : pricing) {
            host.dialogs->clear();
            host.exec(QString::fromLatin1(name) + QStringLiteral("111"));
            kv::Tfrm_BasicBoot *w = window(host, QString::fromLatin1(name));
            ASSERT_NE(w, nullptr) << name;
            EXPECT_TRUE(w->isVisible()) << name;
            ASSERT_EQ(host.dialogs->messages.size(), 1) << name;
            EXPECT_EQ(host.dialogs->last().text, QStringLiteral("'%1' 不是有效的整数").arg(text));
            EXPECT_EQ(host.dialogs->last().icon, Dialogs::Icon::Error);
            const QObject *opened = w;
            const kv::PriceFunction unset(kvtest::RecordingPriceService::table());
            const kv::PriceFunction *fn = &unset;
            if (auto *x = qobject_cast<const kv::Tfrm_biggoodInput *>(opened))
                fn = x->priceFunction();
            else if (auto *x = qobject_cast<const kv::Tfrm_biggoodCenterInput *>(opened))
                fn = x->priceFunction();
            else if (auto *x = qobject_cast<const kv::Tfrm_CenterQuery *>(opened))
                fn = x->priceFunction();
            else if (auto *x = qobject_cast<const kv::Tfrm_CenterEdit *>(opened))
                fn = x->priceFunction();
            else if (auto *x = qobject_cast<const kv::Tfrm_CenterRecord *>(opened))
                fn = x->priceFunction();
            EXPECT_EQ(fn, nullptr) << name << " has no price function";
            // The window sits in its slot like any other: the next call only brings it forward.
            host.exec(QString::fromLatin1(name) + QStringLiteral("111"));
            EXPECT_EQ(host.messageNumbers(w).count(1127), 1) << name;
        }
    }
}

// ---------------------------------------------------------------- busy cursor

TEST(BusyCursor, ShowsTheWaitCursorAndPutsBackWhatWasSetBefore)
{
    auto shape = [] {
        const QCursor *c = QGuiApplication::overrideCursor();
        return c ? int(c->shape()) : -1;
    };
    kv::setScreenCursor(kv::CursorDefault);
    ASSERT_EQ(shape(), -1);
    {
        kv::BusyCursor outer;
        EXPECT_EQ(shape(), int(Qt::WaitCursor));
        try {
            kv::BusyCursor inner;
            throw kv::Error(QStringLiteral("写入失败"));
        } catch (const kv::Error &) {
        }
        EXPECT_EQ(shape(), int(Qt::WaitCursor)) << "the inner guard puts back the busy cursor";
    }
    EXPECT_EQ(shape(), -1);

    kv::setScreenCursor(kv::CursorBusy);
    kv::setScreenCursor(kv::CursorBusy);
    kv::setScreenCursor(kv::CursorDefault);
    EXPECT_EQ(shape(), -1) << "one default setting ends the busy cursor";
}
