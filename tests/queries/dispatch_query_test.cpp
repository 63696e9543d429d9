// The dispatch-side query: rows by dates and by waybill numbers, the site boxes' exit checks.
#include "QueryFixture.h"
#include "queries/Ufrm_acceptInput.h"
#include "ui/DBLookupComboBox.h"

using namespace kvtest;

namespace {

// Binds the shared query-window fixture to the dispatch-side window and adds no helpers.
class DispatchQueryTest : public QueryWindowTest<kv::Tfrm_acceptInput> {};

TEST_F(DispatchQueryTest, ByDatesAFirstLevelSiteSeesWhatItDispatchesWithTheCourier)
{
    open(QStringLiteral("frm_acceptInput111"));
    // This test's login site is first-level, so the subordinate-site box is shown.
    EXPECT_TRUE(w->DBLookupComboboxEh1->isVisibleTo(w));
    setDates("2024-05-19 00:00:00", "2024-05-20 23:59:59");
    query();
    EXPECT_TRUE(host->dialogs->messages.isEmpty());
    EXPECT_EQ(bills(), (QStringList{QStringLiteral("880000000003"), QStringLiteral("880000000005")}));
    // The latest of two dispatch scans names the courier.
    EXPECT_EQ(column("dispatch_or_send_man"), (QStringList{QStringLiteral("孙八"), QStringLiteral("赵六")}));
    // Both footer totals cover just the two listed rows: dispatch fees 21 and weights 140.
    EXPECT_DOUBLE_EQ(footerSum("DISPATCH_FEE"), 21);
    EXPECT_DOUBLE_EQ(footerSum("WEIGHT"), 140);
}

TEST_F(DispatchQueryTest, TheSubordinateBoxNarrowsToOneSubordinateSite)
{
    open(QStringLiteral("frm_acceptInput111"));
    setDates("2024-05-19 00:00:00", "2024-05-20 23:59:59");
    // Eh1 is the subordinate-site box, and naming one subordinate site keeps only its row.
    w->DBLookupComboboxEh1->setText(QStringLiteral("浦东川沙网点"));
    query();
    EXPECT_EQ(bills(), QStringList{QStringLiteral("880000000003")});
}

TEST_F(DispatchQueryTest, ASecondLevelSiteHasNoSubordinateBoxAndSeesItsOwnDeliveries)
{
    // The login is changed before opening, so the window is built for a second-level site.
    setLoginSite(QStringLiteral("浦东川沙网点"), QStringLiteral("二级网点"));
    open(QStringLiteral("frm_acceptInput111"));
    EXPECT_FALSE(w->DBLookupComboboxEh1->isVisibleTo(w));
    EXPECT_FALSE(w->Label3->isVisibleTo(w));
    setDates("2024-05-19 00:00:00", "2024-05-20 23:59:59");
    query();
    EXPECT_EQ(bills(), QStringList{QStringLiteral("880000000003")});
    // The login site itself becomes the subordinate-site condition, appended at the end of the
    // command.
    EXPECT_TRUE(w->cdsQuery->commandText().endsWith(QStringLiteral(" and a.DISPATCH_UNDERLING_SITE='浦东川沙网点'")));
}

TEST_F(DispatchQueryTest, ByBillsAnyRecordIsFoundAndTheCourierColumnStaysEmpty)
{
    open(QStringLiteral("frm_acceptInput111"));
    // The sending site typed here plays no part in waybill mode: 004, which the date query does
    // not list, is found too.
    w->DBLookupComboboxEh2->setText(QStringLiteral("杭州西湖网点"));
    setBills(QStringLiteral("880000000004\n880000000005"));
    query();
    EXPECT_EQ(bills(), (QStringList{QStringLiteral("880000000004"), QStringLiteral("880000000005")}));
    EXPECT_EQ(w->cdsQuery->findField(QStringLiteral("dispatch_or_send_man")), nullptr);
    kv::DBGrid *grid = w->DataView1->DataViewGrid;
    // The dataset has no courier field in this mode, but the grid keeps the column; its logical
    // index addresses the model, whose first cell is empty.
    const int courierColumn = grid->columnByField(QStringLiteral("dispatch_or_send_man"))->logicalIndex();
    EXPECT_EQ(grid->model()->index(0, courierColumn).data().toString(), QString());
}

TEST_F(DispatchQueryTest, ThirtyTwoDaysAreAcceptedOneSecondMoreIsRefused)
{
    open(QStringLiteral("frm_acceptInput111"));
    // 19 April to 21 May is exactly 32 days (30 days to 19 May, then 2 more), so the range passes;
    // one second more is refused.
    setDates("2024-04-19 00:00:00", "2024-05-21 00:00:00");
    query();
    EXPECT_TRUE(host->dialogs->messages.isEmpty());
    EXPECT_TRUE(w->cdsQuery->active());
    setDates("2024-04-19 00:00:00", "2024-05-21 00:00:01");
    // The earlier result is closed so that an inactive dataset afterwards shows the refused query
    // opened nothing.
    w->cdsQuery->close();
    query();
    EXPECT_EQ(host->dialogs->texts(), QStringList{QStringLiteral("详细：结束日期不能超过开始日期\"32\"天！")});
    EXPECT_FALSE(w->cdsQuery->active());
}

// Opens the window with dates already set, after activating the host so that focus changes and
// exit checks run as they do in use.
class DispatchSiteBoxTest : public DispatchQueryTest {
protected:
    void SetUp() override
    {
        DispatchQueryTest::SetUp();
        ASSERT_TRUE(host->activate());
        open(QStringLiteral("frm_acceptInput111"));
        setDates("2024-05-19 00:00:00", "2024-05-20 23:59:59");
    }

    // Types into a box as a clerk does: the box gets the focus and the keys.
    void typeInto(kv::DBLookupComboBox *box, const QString &text)
    {
        box->setFocus();
        // Pending events are processed so the focus is in the box before its text is selected and
        // replaced by the keys.
        QApplication::processEvents();
        box->selectAll();
        QTest::keyClicks(box, text);
    }
};

TEST_F(DispatchSiteBoxTest, LeavingABoxTurnsACodeIntoTheNameAndEmptiesUnlistedText)
{
    typeInto(w->DBLookupComboboxEh2, QStringLiteral("010001"));
    // Calling the exit handler directly turns the typed site code into the site's name.
    w->DBLookupComboboxEh2Exit();
    EXPECT_EQ(w->DBLookupComboboxEh2->text(), QStringLiteral("北京朝阳网点"));

    typeInto(w->DBLookupComboboxEh1, QStringLiteral("no such site"));
    w->ehStartDate->setFocus(); // leaving the box runs its exit check
    QApplication::processEvents();
    // Unlisted text is emptied, and the focus is sent back to the box.
    EXPECT_EQ(w->DBLookupComboboxEh1->text(), QString());
    EXPECT_TRUE(w->DBLookupComboboxEh1->hasFocus());
}

TEST_F(DispatchSiteBoxTest, TheHostsQueryCommandChecksTheBoxesFirst)
{
    // The focus is still in the box when the host's toolbar runs the query.
    typeInto(w->DBLookupComboboxEh2, QStringLiteral("010001"));
    // The query runs the box's exit check first, so the command is built from the name, not from
    // the typed code.
    query();
    EXPECT_EQ(w->DBLookupComboboxEh2->text(), QStringLiteral("北京朝阳网点"));
    EXPECT_TRUE(w->cdsQuery->commandText().contains(QStringLiteral(" and SEND_SITE='北京朝阳网点'")));
    EXPECT_EQ(bills(), (QStringList{QStringLiteral("880000000003"), QStringLiteral("880000000005")}));

    // Unlisted text is refused in the box, and nothing half-checked is sent.
    w->cdsQuery->close();
    // Quoted text that is not a listed site is emptied by the check, and the query is not run.
    typeInto(w->DBLookupComboboxEh2, QStringLiteral("x' or '1'='1"));
    query();
    EXPECT_EQ(w->DBLookupComboboxEh2->text(), QString());
    EXPECT_FALSE(w->cdsQuery->active());
}

} // namespace
