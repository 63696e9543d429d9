// The host context: the host's global values and datasets found by name, as the module finds them.

#include <gtest/gtest.h>

#include "data/ClientDataSet.h"
#include "module/HostContext.h"
#include "support/QtPrinters.h"
#include "support/TestHost.h"
#include "util/Error.h"

using kvtest::TestHost;

// The names are asked in an order that moves back and forth through the host's list, as the
// employee pair does. The expected results show two rules. Case is ignored only for the letters A
// to Z, so names starting with Ä or with full-width letters must be asked exactly as set. An
// unknown name gives a null QString.
TEST(HostContext, ValueLookupsIgnoreTheCaseOfAToZOnlyWhateverTheRememberedPosition)
{
    TestHost host;
    host.setGlobalValue(QStringLiteral("Ä税率"), QStringLiteral("umlaut"));
    host.setGlobalValue(QStringLiteral("ＦＵＬＬ"), QStringLiteral("fullwidth"));
    // Clearing the remembered positions makes the first ask start from a known place, whatever
    // earlier tests in the process looked up.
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
    // Failed lookups must stay silent: no dialog is raised for a name that is not found.
    EXPECT_TRUE(host.dialogs->messages.isEmpty());
}

// The two first asks leave positions remembered deep in the value list and the dataset list.
// Trimming both lists then leaves those positions past their new ends.
TEST(HostContext, ListThatShrankBelowTheRememberedPositionIsSearchedFromTheStart)
{
    TestHost host;
    kv::resetGlobalLookupPositions();
    ASSERT_EQ(kv::GlobalValue(QStringLiteral("calcprice")),
              kvtest::RecordingPriceService::addressText());
    ASSERT_EQ(kv::GlobalCds(QStringLiteral("LOGINSITE")), host.globalDataSet(QStringLiteral("loginSite")));
    // Values are removed from the end until three remain. The later ask for site still succeeds,
    // so that value is among the first three of TestHost's list.
    while (host.globalValues().size() > 3)
        host.removeGlobalValue(host.globalValues().last()->objectName());
    host.removeGlobalDataSet(QStringLiteral("AllSite"));
    host.removeGlobalDataSet(QStringLiteral("LoginSiteOwner"));

    EXPECT_EQ(kv::GlobalValue(QStringLiteral("site")), QStringLiteral("上海浦东网点"));
    EXPECT_EQ(kv::GlobalValue(QStringLiteral("CalcPrice")), QString());
    // The dataset is found despite the shrunken list, and it is matched case-insensitively.
    EXPECT_EQ(kv::GlobalCds(QStringLiteral("loginsite")), host.globalDataSet(QStringLiteral("loginSite")));
}

TEST(HostContext, MissingDataSetFailsWithItsNameAsAsked)
{
    TestHost host;
    EXPECT_EQ(kv::GlobalCds(QStringLiteral("allsite")), host.globalDataSet(QStringLiteral("AllSite")));
    try {
        // The error message quotes the name in the case it was asked in, not in the case of any
        // stored name.
        kv::GlobalCds(QStringLiteral("NoSuchSites"));
        FAIL() << "no error";
    } catch (const kv::Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("全局数据集\"NoSuchSites\"不存在！"));
    }
    host.setServerDateTime(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)));
    // The host's server time is returned exactly as the host set it.
    EXPECT_EQ(kv::hostServerDateTime(), QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)));
}

