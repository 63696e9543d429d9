/*
 * Checks, for a demo workspace made at each parameter time, that the dispatch query window for the
 * demo site finds at least four records of that day. The test fills an in-memory server with the
 * demo data and opens the window through the host with the site set as a global value. It narrows
 * both date boxes to the whole day and clicks the button found through the QueryButton property.
 * Every row found must have a bill code and a BL_RECORD_AUDITOR other than 1, and no dialog may
 * appear.
 */
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "DemoData.h"
#include "ServerSetup.h"
#include "data/ClientDataSet.h"
#include "queries/Ufrm_dispGoodsQuery.h"
#include "server/SqliteServer.h"
#include "support/QtPrinters.h"
#include "support/TestHost.h"
#include "ui/DBDateTimeEdit.h"
#include "ui/DBLookupComboBox.h"

using namespace kvtest;

namespace {

class DispGoodsDemoTest : public ::testing::TestWithParam<QDateTime> {};

} // namespace

TEST_P(DispGoodsDemoTest, TheDemoLoginHasGoodsOnDispatchOnTheDayTheWorkspaceWasMade)
{
    TestHost host;
    kv::SqliteServer demo(QStringLiteral(":memory:"));
    kv::installServerSchema(demo);
    kv::DemoData::populate(demo, GetParam());
    host.setGlobalValue(QStringLiteral("site"), QStringLiteral("上海浦东新区"));
    host.exec(QStringLiteral("frm_dispGoodsQuery111"), &demo);
    auto *w = qobject_cast<kv::Tfrm_dispGoodsQuery *>(host.moduleWindow(QStringLiteral("frm_dispGoodsQuery")));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->DBLookupComboboxEh3->text(), QStringLiteral("上海浦东新区"));
    const QString day = GetParam().date().toString(QStringLiteral("yyyy-MM-dd"));
    w->DBDateTimeEditEh1->setText(day + QStringLiteral(" 00:00:00"));
    w->DBDateTimeEditEh2->setText(day + QStringLiteral(" 23:59:59"));
    qobject_cast<QAbstractButton *>(w->property("QueryButton").value<QObject *>())->click();
    EXPECT_TRUE(host.dialogs->messages.isEmpty());
    ASSERT_TRUE(w->cdsQuery->active());
    // The minimum of four rows must hold both for an afternoon workspace and for one made just
    // after midnight.
    EXPECT_GE(w->cdsQuery->recordCount(), 4);
    for (int r = 1; r <= w->cdsQuery->recordCount(); ++r) {
        w->cdsQuery->setRecNo(r);
        EXPECT_NE(w->cdsQuery->fieldByName(QStringLiteral("BL_RECORD_AUDITOR"))->asInteger(), 1);
        EXPECT_FALSE(w->cdsQuery->fieldByName(QStringLiteral("BILL_CODE"))->isNull());
    }
    host.closeByHost(w);
}

INSTANTIATE_TEST_SUITE_P(MadeAt, DispGoodsDemoTest,
                         ::testing::Values(QDateTime(QDate(2024, 6, 15), QTime(14, 30)),
                                           QDateTime(QDate(2024, 6, 15), QTime(0, 3))));
