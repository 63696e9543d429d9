// The sending-side query: rows the embedded server returns for the login site.
#include "QueryFixture.h"
#include "queries/Ufrm_biggoodQuery.h"

using namespace kvtest;

namespace {

// The shared query-window fixture, parameterised by this window class.
class SendingQueryTest : public QueryWindowTest<kv::Tfrm_biggoodQuery> {};

TEST_F(SendingQueryTest, OpensWithTodaysBoundsAndRegistersItsControls)
{
    // The window is made from its form name; later tests rely on this same call succeeding.
    ASSERT_NE(open(QStringLiteral("frm_biggoodQuery111")), nullptr);
    // Built from the current date, so the expected bounds follow the day the test runs.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(w->ehStartDate->text(), today + QStringLiteral(" 00:00:00"));
    EXPECT_EQ(w->ehEndDate->text(), today + QStringLiteral(" 23:59:59"));
    EXPECT_EQ(w->dataView(), w->DataView1);
    EXPECT_EQ(w->dataSet(), w->cdsQuery);
    EXPECT_EQ(w->saveButton(), nullptr);
    EXPECT_EQ(w->queryButton(), w->Button1);
    // Registered as the query button although hidden; the fixture's query() runs the query.
    EXPECT_FALSE(w->Button1->isVisible());
    EXPECT_EQ(w->GroupBox1->title(), QStringLiteral("寄件日期31天"));
    const kv::DBGrid *grid = w->DataView1->DataViewGrid;
    // The fifth column shows the courier the statement's sub-select returns.
    EXPECT_EQ(grid->column(4)->fieldName(), QStringLiteral("dispatch_or_send_man"));
    EXPECT_EQ(grid->column(4)->title(), QStringLiteral("收件员"));
}

TEST_F(SendingQueryTest, ByDatesAFirstLevelSiteSeesWhatItSentWithTheCourierAndSums)
{
    open(QStringLiteral("frm_biggoodQuery111"));
    setDates("2024-05-20 00:00:00", "2024-05-20 23:59:59");
    query();
    EXPECT_TRUE(host->dialogs->messages.isEmpty());
    EXPECT_EQ(bills(), (QStringList{QStringLiteral("880000000001"), QStringLiteral("880000000002")}));
    // Two pick-up scans share the latest time: one courier, the query does not fail.
    ASSERT_TRUE(w->cdsQuery->locate(QStringLiteral("BILL_CODE"), QStringLiteral("880000000001")));
    const QString courier = w->cdsQuery->fieldByName(QStringLiteral("dispatch_or_send_man"))->asString();
    // Two scans share the latest time and rownum=1 keeps one without a set order, so either
    // courier is accepted.
    EXPECT_TRUE(courier == QStringLiteral("张三") || courier == QStringLiteral("李四")) << courier.toStdString();
    // Footer totals over both rows.
    EXPECT_DOUBLE_EQ(footerSum("WEIGHT"), 150.5);
    EXPECT_DOUBLE_EQ(footerSum("PIECE_NUMBER"), 3);
    EXPECT_DOUBLE_EQ(footerSum("BIG_GOODS_FEE"), 80);
}

TEST_F(SendingQueryTest, ASecondLevelSiteSeesWhatItEntered)
{
    // Set before open(), so the window is made with this site and type.
    setLoginSite(QStringLiteral("浦东川沙网点"), QStringLiteral("二级网点"));
    open(QStringLiteral("frm_biggoodQuery111"));
    setDates("2024-05-19 00:00:00", "2024-05-20 23:59:59");
    query();
    EXPECT_EQ(bills(), QStringList{QStringLiteral("880000000002")});
    // The courier comes from the latest dispatch-or-send scan.
    EXPECT_EQ(column("dispatch_or_send_man"), QStringList{QStringLiteral("钱七")});
}

TEST_F(SendingQueryTest, ByBillsTheLoginSiteStillRestrictsAndTheDatesPlayNoPart)
{
    open(QStringLiteral("frm_biggoodQuery111"));
    // A one-second range in 2020 that holds no rows, so any row returned proves the dates were
    // ignored.
    setDates("2020-01-01 00:00:00", "2020-01-01 00:00:01");
    // Entered out of order and with a trailing newline.
    setBills(QStringLiteral("880000000003\n880000000001\n"));
    query();
    // ...003 was not sent by the login site.
    EXPECT_EQ(bills(), QStringList{QStringLiteral("880000000001")});
    // The courier sub-select is part of the waybill statement too.
    EXPECT_FALSE(column("dispatch_or_send_man").first().isEmpty());
}

TEST_F(SendingQueryTest, ThirtyTwoDaysAreAcceptedOneSecondMoreIsRefusedAndTheRowsStay)
{
    open(QStringLiteral("frm_biggoodQuery111"));
    // 18 April to 18 May is 30 days, plus two days to 20 May makes exactly 32 days.
    setDates("2024-04-18 23:59:59", "2024-05-20 23:59:59");
    query();
    EXPECT_TRUE(host->dialogs->messages.isEmpty());
    EXPECT_EQ(bills().size(), 2);

    // One second earlier makes the span 32 days and one second.
    setDates("2024-04-18 23:59:58", "2024-05-20 23:59:59");
    query();
    ASSERT_EQ(host->dialogs->messages.size(), 1);
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：结束日期不能超过开始日期\"32\"天！"));
    EXPECT_EQ(bills().size(), 2); // the last result stays on screen
}

TEST_F(SendingQueryTest, ASiteNameWithAnApostropheFindsItsRows)
{
    // Only the site is changed; the site type stays as the fixture set it.
    host->setGlobalValue(QStringLiteral("site"), QStringLiteral("O'Hare网点"));
    open(QStringLiteral("frm_biggoodQuery111"));
    setDates("2024-05-20 00:00:00", "2024-05-20 23:59:59");
    query();
    EXPECT_TRUE(host->dialogs->messages.isEmpty());
    EXPECT_EQ(bills(), QStringList{QStringLiteral("880000000006")});
    // The apostrophe is doubled at the end of the statement the dataset ran.
    EXPECT_TRUE(w->cdsQuery->commandText().endsWith(QStringLiteral(" and SEND_SITE='O''Hare网点'")));
}

TEST_F(SendingQueryTest, AnEmptyListShowsItsMessageAndSendsNothing)
{
    open(QStringLiteral("frm_biggoodQuery111"));
    // A list of only blanks and newlines counts as empty.
    setBills(QStringLiteral("  \n "));
    query();
    EXPECT_EQ(host->dialogs->texts(), QStringList{QStringLiteral("详细：没有输入任何运单编号！")});
    // The dataset was never opened.
    EXPECT_FALSE(w->cdsQuery->active());
}

TEST_F(SendingQueryTest, TheQueryDoesNotDependOnWhatTheDateBoxesDisplay)
{
    open(QStringLiteral("frm_biggoodQuery111"));
    // The values are set directly and the display format is changed afterwards; the statement
    // still carries the yyyy-mm-dd form, so it is built from the value and not from the text
    // shown.
    w->ehStartDate->setValue(QDateTime(QDate(2024, 5, 20), QTime(0, 0)));
    w->ehEndDate->setValue(QDateTime(QDate(2024, 5, 20), QTime(23, 59, 59)));
    w->ehStartDate->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    w->ehEndDate->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    query();
    EXPECT_TRUE(host->dialogs->messages.isEmpty());
    EXPECT_TRUE(w->cdsQuery->commandText().contains(QStringLiteral("to_date('2024-05-20 00:00:00','yyyy-mm-dd hh24:mi:ss')")));
    EXPECT_EQ(bills().size(), 2);
}

} // namespace
