/*
 * Opens the not-advance query window for the demo login's site over an in-memory demo workspace
 * made at each parameter time, with both date boxes covering that whole day. SetUp builds the
 * workspace and opens the window, TearDown closes it through the host, and query() clicks the
 * button exposed as the QueryButton property. The test queries the sending totals, switches to the
 * dispatch totals page and queries again, reading the ps count from each total's row for the site.
 * It then checks on the server that the demo data holds both booked and unbooked bills.
 */
#include <QAbstractButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "DemoData.h"
#include "ServerSetup.h"
#include "data/ClientDataSet.h"
#include "queries/Ufrm_notAdvanceQuery.h"
#include "server/SqliteServer.h"
#include "support/QtPrinters.h"
#include "support/TestHost.h"
#include "ui/DBDateTimeEdit.h"

using namespace kvtest;
using kv::Tfrm_notAdvanceQuery;

namespace {

// The window of the demo login over a demo workspace made at `madeAt`, its date boxes on that day.
class NotAdvanceDemoTest : public ::testing::TestWithParam<QDateTime> {
protected:
    TestHost host;
    kv::SqliteServer demo{QStringLiteral(":memory:")};
    kv::Tfrm_notAdvanceQuery *w = nullptr;

    void SetUp() override
    {
        kv::installServerSchema(demo);
        kv::DemoData::populate(demo, GetParam());
        host.setGlobalValue(QStringLiteral("site"), QStringLiteral("上海浦东新区"));
        host.exec(QStringLiteral("frm_notAdvanceQuery111"), &demo);
        w = qobject_cast<kv::Tfrm_notAdvanceQuery *>(host.moduleWindow(QStringLiteral("frm_notAdvanceQuery")));
        ASSERT_TRUE(w);
        const QString day = GetParam().date().toString(QStringLiteral("yyyy-MM-dd"));
        w->ehStartDate->setText(day + QStringLiteral(" 00:00:00"));
        w->ehEndDate->setText(day + QStringLiteral(" 23:59:59"));
    }

    void TearDown() override { host.closeByHost(w); }

    void query() { qobject_cast<QAbstractButton *>(w->property("QueryButton").value<QObject *>())->click(); }

    // Returns 0 when no row has the site in the given field; otherwise locate moves the cursor to
    // that row and ps is read from it.
    int rowsOf(kv::ClientDataSet *ds, const char *field, const QString &site)
    {
        if (!ds->locate(QString::fromLatin1(field), site))
            return 0;
        return ds->fieldByName(QStringLiteral("ps"))->asInteger();
    }
};

} // namespace

TEST_P(NotAdvanceDemoTest, TheLoginSiteHasUnbookedGoodsOnBothSidesOnTheDayTheWorkspaceWasMade)
{
    query();
    EXPECT_GE(rowsOf(w->cdsSendTotal, "send_site", QStringLiteral("上海浦东新区")), 3);
    // The dispatch totals page is selected before the second click, and cdsDispTotal is read after
    // it.
    w->PageControl1->setCurrentIndex(Tfrm_notAdvanceQuery::DispTotalPage);
    query();
    EXPECT_GE(rowsOf(w->cdsDispTotal, "dispatch_site", QStringLiteral("上海浦东新区")), 1);
    EXPECT_TRUE(host.dialogs->messages.isEmpty());

    // Among the demo's records some are booked and some are not.
    const kv::ResultSet booked = demo.open(QStringLiteral(
        "select count(*) from TAB_BIG_GOODS a where exists (select 1 from TAB_BALANCE_DETAIL t where t.BILL_CODE = a.BILL_CODE)"));
    const kv::ResultSet open = demo.open(QStringLiteral(
        "select count(*) from TAB_BIG_GOODS a where not exists (select 1 from TAB_BALANCE_DETAIL t where t.BILL_CODE = a.BILL_CODE)"));
    EXPECT_GT(booked.rows[0][0].toInt(), 0);
    EXPECT_GT(open.rows[0][0].toInt(), 0);
}

// An afternoon, and a workspace made just after midnight.
INSTANTIATE_TEST_SUITE_P(MadeAt, NotAdvanceDemoTest,
                         ::testing::Values(QDateTime(QDate(2024, 6, 15), QTime(14, 30)),
                                           QDateTime(QDate(2024, 6, 15), QTime(0, 3))));
