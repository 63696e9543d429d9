// The module's entry point: exec and its window table, the host's connection adopted, the
// library's load and unload, driven through the test host exactly as the host program drives them.

#include <QMdiSubWindow>
#include <QPointer>
#include <gtest/gtest.h>

#include "data/TextCollation.h"
#include "entrypoint/Korvane.h"
#include "module/IniPropStorage.h"
#include "module/udm_BasicData.h"
#include "module/udm_GlobalData.h"
#include "server/SqliteServer.h"
#include "support/ModuleWindows.h"
#include "support/TestHost.h"
#include "ui/DataSource.h"
#include "util/WorkstationFolders.h"

using kv::Dialogs;
using kvtest::bootWindow;
using kvtest::flushDeletes;
using kvtest::ProbeWindow;
using kvtest::TestHost;

// ---------------------------------------------------------------- dispatch

struct DispatchCase {
    const char *input;
    const char *window;  // objectName of the window opened; nullptr: none
    const char *caption;
    const char *rights;  // Right1..3 as "0"/"1"
};

// Gives each generated case the input string as its printed name in gtest output, instead of a
// byte dump of the struct.
void PrintTo(const DispatchCase &c, std::ostream *os) { *os << '"' << c.input << '"'; }

class Dispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatch, OpensTheRowsWindowWithItsRightsOrSaysItDoesNotExist)
{
    // Each case gets a fresh host, so the window and message counts checked below come from this
    // one call alone.
    const DispatchCase &c = GetParam();
    TestHost host;
    host.exec(QString::fromUtf8(c.input));

    // A null window means the input must be rejected: no window, and exactly one Stop message with
    // a single Ok button. The rejected inputs are a name in the wrong case, a name with no digits,
    // only two digits, digits alone, and the empty string.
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
    // The window is found by objectName, and the class name must be that name with "kv::T" in
    // front.
    kv::Tfrm_BasicBoot *w = bootWindow(host, QString::fromUtf8(c.window));
    ASSERT_NE(w, nullptr) << "no boot window " << c.window;
    EXPECT_EQ(QString::fromUtf8(w->metaObject()->className()),
              QStringLiteral("kv::T") + QString::fromUtf8(c.window));
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.caption));
    EXPECT_TRUE(w->isVisible());
    ASSERT_NE(w->subWindow(), nullptr);
    EXPECT_TRUE(w->subWindow()->isMaximized());
    EXPECT_EQ(host.activeModuleWindow(), w);
    // The three rights properties are folded into a "0"/"1" string so they compare directly with
    // the case. For example, "frm_CenterQuery1x1" gives "101", so a character other than '1' reads
    // as false. The frm_dispGoodsQuery and frm_notAdvanceQuery cases stay "000" even though their
    // input digits are "111".
    const QString rights = QStringLiteral("%1%2%3").arg(int(w->property("Right1").toBool()))
                               .arg(int(w->property("Right2").toBool()))
                               .arg(int(w->property("Right3").toBool()));
    EXPECT_EQ(rights, QString::fromLatin1(c.rights));
}

// Every accepted input is a window name followed by exactly three characters.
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
    // A guarded pointer turns null if the window is deleted, so a wrongly recreated window would
    // show up here.
    QPointer<kv::Tfrm_BasicBoot> first = bootWindow(host, QStringLiteral("frm_biggoodInput"));
    // A second window is opened and takes the front, so that bringing the first one back by the
    // third call can be observed.
    host.exec(QStringLiteral("frm_CenterQuery111"));
    ASSERT_NE(host.activeModuleWindow(), first.data());

    // Same window with other digits: no new window is made, the open one is activated, and its
    // rights stay 110 from the first call rather than 010.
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
    QPointer<kv::Tfrm_BasicBoot> w = bootWindow(host, QStringLiteral("frm_CenterEdit"));
    ASSERT_TRUE(w);
    // The host records, in order, the message numbers each window sent.
    EXPECT_EQ(host.messageNumbers(w), (QList<int>{1127, 1124}));
    // The grid of the data view the window registered when shown, aimed at again on activation.
    ASSERT_EQ(host.resetSearchCalls.size(), 2);
    EXPECT_NE(host.resetSearchCalls[0], nullptr);
    EXPECT_EQ(host.resetSearchCalls[0], host.resetSearchCalls[1]);
    // The recorded pointer must be a widget inside this window.
    auto *grid = qobject_cast<QWidget *>(host.resetSearchCalls[0]);
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(w->isAncestorOf(grid));

    // A raw pointer keeps the address after the window is deleted, while the guarded w becomes
    // null at flushDeletes.
    QWidget *closed = w;
    ASSERT_TRUE(w->subWindow()->close());
    // Closing appends 1125 after the two earlier numbers.
    EXPECT_EQ(host.messageNumbers(closed), (QList<int>{1127, 1124, 1125}));

    // The slot is empty at once, before the closed window is actually deleted.
    host.exec(QStringLiteral("frm_CenterEdit000"));
    auto *again = qobject_cast<kv::Tfrm_BasicBoot *>(host.activeModuleWindow());
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, closed);
    EXPECT_EQ(again->objectName(), QStringLiteral("frm_CenterEdit"));
    // Counted over every recorded message: one 1127 from the closed window and one from the new
    // one.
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

    // The area is restored and the messages cleared, so the retry below is judged on its own. Its
    // success shows the failed call left no stale window in the slot.
    host.setCentralWidget(area);
    host.dialogs->clear();
    host.exec(QStringLiteral("frm_CenterQuery111"));
    EXPECT_TRUE(host.dialogs->messages.isEmpty());
    EXPECT_NE(bootWindow(host, QStringLiteral("frm_CenterQuery")), nullptr);
}

TEST(ModuleEntry, HostConnectionIsAdoptedOnceAndWindowsKeepTheirOwn)
{
    TestHost host;
    host.exec(QStringLiteral("frm_CenterQuery111"));
    // The first exec creates dm_BasicData and takes the host's server as its connection.
    ASSERT_NE(kv::dm_BasicData, nullptr);
    EXPECT_EQ(kv::dm_BasicData->HostConnection, &host.server());

    // The probe's datasets, one direct and one nested, are given the host's server when the form
    // is shown.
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
    // A different server moves all three command datasets, while datasets already in open windows
    // keep the server they were given.
    host.exec(QStringLiteral("frm_CenterEdit111"), &other);
    EXPECT_EQ(kv::dm_BasicData->HostConnection, &other);
    for (kv::ClientDataSet *cds : {kv::dm_BasicData->comm, kv::dm_BasicData->comm1,
                                   kv::dm_BasicData->comm2})
        EXPECT_EQ(cds->remoteServer(), &other) << cds->objectName().toStdString();
    EXPECT_EQ(probe->direct->remoteServer(), &host.server());
    EXPECT_EQ(probe->nested->remoteServer(), &host.server());
    // Switching back to the host's server before `other` is destroyed at the end of the test
    // leaves dm_BasicData aimed at a live server.
    host.exec(QStringLiteral("frm_CenterEdit111"), &host.server());
}

// ---------------------------------------------------------------- load and unload

TEST(HostContext, LoadCopiesTheSiteDataSetsOnceAndReportsAMissingOne)
{
    TestHost host;
    // Unloading first makes the load below run again against this host's global datasets.
    kv::moduleUnload();
    kv::moduleLoad();
    ASSERT_NE(kv::dm_GlobalData, nullptr);
    kv::ClientDataSet *all = kv::dm_GlobalData->cdsAllSite;
    // Six records copied from the host's AllSite dataset.
    ASSERT_EQ(all->recordCount(), 6);
    QStringList centers;
    for (all->first(); !all->eof(); all->next())
        centers << all->fieldByName(QStringLiteral("SUPERIOR_FINANCE_CENTER"))->asString();
    // In the order the grids sort text in (pinyin: 北京 before 上海).
    QStringList sorted = centers;
    // Stable-sorting a copy with the grids' collation and comparing it to the original shows the
    // records already came in that order. The non-empty index name shows an index supplies it.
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
    // The settings file sits under the workstation settings folder, in WindowsIni/Korvane.ini.
    EXPECT_EQ(kv::moduleStorageManager()->iniFileName(),
              kv::WorkstationFolders::settingsBase() + QStringLiteral("/WindowsIni/Korvane.ini"));
    EXPECT_FALSE(kv::moduleStorageManager()->iniFileName().startsWith(QCoreApplication::applicationDirPath()))
        << "tests keep their settings out of the program folder";

    // A snapshot: later changes of the host's dataset do not show.
    kv::ClientDataSet *hostSites = host.globalDataSet(QStringLiteral("AllSite"));
    // A record added to the host's dataset after loading leaves the module's copy at six.
    hostSites->append();
    hostSites->fieldByName(QStringLiteral("SITE_NAME"))->setAsString(QStringLiteral("新开网点"));
    hostSites->post();
    EXPECT_EQ(all->recordCount(), 6);

    // With LoginSiteOwner removed, the reload reports it once as an Error message. It still copies
    // AllSite, now with seven records including the one appended above, leaves LoginSiteOwner and
    // AllSite2 inactive, and creates the storage manager.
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
    auto *w = bootWindow(host, QStringLiteral("frm_CenterQuery"));
    ASSERT_NE(w, nullptr);
    // A window opened after this load stores its properties through the module's storage manager.
    EXPECT_EQ(w->Prop.storageManager(), kv::moduleStorageManager());
}

