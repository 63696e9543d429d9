// The demo host's transfer-center login.
#include <gtest/gtest.h>

#include "DemoData.h"
#include "DemoDataCenter.h"
#include "HostSettings.h"
#include "support/QtPrinters.h"

using namespace kv;

// A value after --demo= sets the demo login's name. A bare --demo turns on the demo with an empty
// name. A name the parser does not know, such as boss, gives exactly one error.
TEST(DemoCenterLogin, TheOptionTakesSiteOrCenter)
{
    HostOptions o = parseHostOptions({QStringLiteral("--demo=center")});
    EXPECT_TRUE(o.errors.isEmpty());
    EXPECT_TRUE(o.demo);
    EXPECT_EQ(o.demoLogin, QStringLiteral("center"));
    o = parseHostOptions({QStringLiteral("--demo")});
    EXPECT_TRUE(o.demo);
    EXPECT_TRUE(o.demoLogin.isEmpty());
    o = parseHostOptions({QStringLiteral("--demo=boss")});
    EXPECT_EQ(o.errors.size(), 1);
}

TEST(DemoCenterLogin, TheClerkWorksAtATransitCenterOfTheDemoNetwork)
{
    HostSettings settings;
    applyDemoCenterLogin(settings);
    // The clerk's site must be in the demo network as a transit center, and its finance center
    // must match the one the login was given.
    bool found = false;
    for (const DemoSite &s : DemoNetwork::siteNetwork()) {
        if (s.name == settings.site) {
            found = true;
            EXPECT_EQ(s.type, QStringLiteral("中转中心"));
            EXPECT_EQ(s.financeCenter, settings.financeCenter);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_FALSE(settings.employeeName.isEmpty());
    EXPECT_EQ(settings.rightsFor(QStringLiteral("frm_biggoodCenterInput")), QStringLiteral("111"));
}
