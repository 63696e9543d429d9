/*
 * Drives the not-yet-prepaid query window through its fixture: each test sets the date boxes or a
 * waybill list, runs the query on the page on show, and checks the rows of the four datasets and
 * the statements the embedded server received. The window has two totals pages and two detail
 * pages. A double-click on a totals row fills the matching detail page and switches to it, while
 * the query command only works on a totals page. Checks lean on the fixture's waybills NA01 to
 * NA06 and on what the host records: statements in server->opened, messages in host->dialogs, and
 * search registrations in resetSearchCalls.
 */
#include <QToolButton>

#include "NotAdvanceFixture.h"
#include "services/DateServices.h"

using namespace kvtest;
using kv::Tfrm_notAdvanceQuery;

TEST_F(NotAdvanceTest, OpensOnTheSendingTotalsWithTodaysBoundsAndEveryPageRegistersItsOwnGridAndDataset)
{
    EXPECT_EQ(w->windowTitle(), QStringLiteral("大货未入预付款查询"));
    // Compared with the date service's own bounds rather than a fixed text, so the check holds on
    // whatever day it runs.
    EXPECT_EQ(w->ehStartDate->text(), kv::todayBounds().start);
    EXPECT_EQ(w->ehEndDate->text(), kv::todayBounds().end);
    ASSERT_EQ(w->PageControl1->count(), 4);
    const QStringList captions{QStringLiteral("寄件网点汇总"), QStringLiteral("寄件网点大货明细"),
                               QStringLiteral("派件网点汇总"), QStringLiteral("派件网点大货明细")};
    // Pairs each page index with the grid view and dataset it must register; indexed by page
    // number like captions.
    const struct {
        kv::TDataView *view;
        kv::ClientDataSet *ds;
    } pages[] = {{w->DataView1, w->cdsSendTotal}, {w->DataView2, w->cdsSendDetail},
                 {w->DataView3, w->cdsDispTotal}, {w->DataView4, w->cdsDispDetail}};
    EXPECT_EQ(w->PageControl1->currentIndex(), 0);
    EXPECT_EQ(w->dataView(), w->DataView1);
    EXPECT_EQ(w->dataSet(), w->cdsSendTotal);
    // Pages are visited out of tab order, so a registration that only followed the sequence would
    // fail; ending on 0 returns to the starting page.
    for (int page : {2, 1, 3, 0}) {
        SCOPED_TRACE(page);
        showPage(page);
        EXPECT_EQ(w->PageControl1->tabText(page), captions[page]);
        EXPECT_EQ(w->dataView(), pages[page].view);
        EXPECT_EQ(w->dataSet(), pages[page].ds);
        EXPECT_EQ(w->queryButton(), w->Button1);
        // No page of this window offers a save button.
        EXPECT_EQ(w->saveButton(), nullptr);
        EXPECT_EQ(host->resetSearchCalls.last(), pages[page].view->DataViewGrid) << "the host's search follows the page";
    }
    // Only the dispatch detail lets its rows be corrected or removed in the grid.
    EXPECT_EQ(w->DataView1->DataViewGrid->allowedOperations(), kv::GridOperations());
    EXPECT_EQ(w->DataView2->DataViewGrid->allowedOperations(), kv::GridOperations());
    EXPECT_EQ(w->DataView4->DataViewGrid->allowedOperations(),
              kv::GridOperation::Update | kv::GridOperation::Delete);
}

TEST_F(NotAdvanceTest, ARecordCountsForEachSiteItsBigGoodsFeeIsNotBookedTo)
{
    // One day, which leaves out NA06 of 1 April.
    setDates("2024-05-20 00:00:00", "2024-05-20 23:59:59");
    query();
    // NA01 is booked for its sending site; NA02's only balance row is of another type.
    QStringList expected{QStringLiteral("<null>|1|50"), QStringLiteral("O'Hare网点|1|35"), QStringLiteral("上海浦东网点|1|100")};
    // Each entry reads site|count|fee; <null> is the totals row whose sending site is empty, which
    // drills down to NA05 in the next test.
    expected.sort();
    EXPECT_EQ(totals(w->cdsSendTotal, "send_site"), expected);
    EXPECT_FALSE(w->cdsDispTotal->active()) << "the query acts on the page on show only";

    showPage(Tfrm_notAdvanceQuery::DispTotalPage);
    query();
    // In pinyin order, as the clerks read sites: bei, hang, shang.
    EXPECT_EQ(column(w->cdsDispTotal, "dispatch_site"),
              (QStringList{QStringLiteral("北京朝阳网点"), QStringLiteral("杭州西湖网点"), QStringLiteral("上海浦东网点")}));
    // ps is the count of waybills per site: the Beijing row holds two, NA01 and NA05, whose fees
    // sum to the 40 in the next check.
    EXPECT_EQ(column(w->cdsDispTotal, "ps"), (QStringList{"2", "1", "1"}));
    EXPECT_EQ(column(w->cdsDispTotal, "big_goods_fee"), (QStringList{"40", "45", "20"}));

    // NA01, booked for its sender only, is behind the dispatch row and in no sending row.
    ASSERT_TRUE(doubleClickRow(w->DataView3, QStringLiteral("北京朝阳网点")));
    EXPECT_EQ(w->PageControl1->currentIndex(), int(Tfrm_notAdvanceQuery::DispDetailPage));
    EXPECT_EQ(column(w->cdsDispDetail, "BILL_CODE"), (QStringList{"NA01", "NA05"}));
    EXPECT_EQ(w->dataSet(), w->cdsDispDetail);

    // The sending totals from the first query are still loaded, so the double-click needs no new
    // query.
    showPage(Tfrm_notAdvanceQuery::SendTotalPage);
    ASSERT_TRUE(doubleClickRow(w->DataView1, QStringLiteral("上海浦东网点")));
    EXPECT_EQ(w->PageControl1->currentIndex(), int(Tfrm_notAdvanceQuery::SendDetailPage));
    // The Shanghai sending row counted 1 with fee 100, and that single waybill is NA02.
    EXPECT_EQ(column(w->cdsSendDetail, "BILL_CODE"), QStringList{"NA02"});
}

TEST_F(NotAdvanceTest, DrillDownFindsTheRowsOfASiteWithAnApostropheAndOfAnEmptySite)
{
    setDates("2024-05-20 00:00:00", "2024-05-20 23:59:59");
    query();
    ASSERT_TRUE(doubleClickRow(w->DataView1, QStringLiteral("O'Hare网点")));
    EXPECT_EQ(column(w->cdsSendDetail, "BILL_CODE"), QStringList{"NA04"});
    // The apostrophe is doubled in the literal the server receives, so it cannot end the string
    // early.
    EXPECT_TRUE(server->opened.last().contains(QStringLiteral("a.send_site='O''Hare网点'")));

    showPage(Tfrm_notAdvanceQuery::SendTotalPage);
    // A null string selects the totals row whose site is empty.
    ASSERT_TRUE(doubleClickRow(w->DataView1, QString()));
    EXPECT_EQ(w->PageControl1->currentIndex(), int(Tfrm_notAdvanceQuery::SendDetailPage));
    EXPECT_EQ(column(w->cdsSendDetail, "BILL_CODE"), QStringList{"NA05"}) << "the totals row without a site";
}

TEST_F(NotAdvanceTest, DoubleClickOnAnEmptySummaryDoesNothingAndKeepsThePage)
{
    kv::DBGrid *grid = w->DataView1->DataViewGrid;
    // Before any query the summary dataset is inactive, and a double-click must neither switch
    // page nor send a statement.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->viewport()->rect().center());
    EXPECT_EQ(w->PageControl1->currentIndex(), 0);
    EXPECT_TRUE(server->opened.isEmpty());

    // A range with no fixture rows, so the summary opens active but empty.
    setDates("2023-01-01 00:00:00", "2023-01-02 00:00:00");
    query();
    ASSERT_TRUE(w->cdsSendTotal->active());
    ASSERT_TRUE(w->cdsSendTotal->isEmpty());
    const int sent = int(server->opened.size());
    // A point near the top of the viewport, where a first row would lie if there were one.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
    w->DataView1DataViewGridDblClick(); // also when the handler is reached directly
    EXPECT_EQ(w->PageControl1->currentIndex(), 0);
    // The count taken after the query shows that neither double-click sent anything.
    EXPECT_EQ(server->opened.size(), sent);
    EXPECT_FALSE(w->cdsSendDetail->active());
}

TEST_F(NotAdvanceTest, TheQueryCommandOnADetailPageDoesNothing)
{
    setDates("2024-05-20 00:00:00", "2024-05-20 23:59:59");
    query();
    ASSERT_TRUE(doubleClickRow(w->DataView1, QStringLiteral("上海浦东网点")));
    ASSERT_EQ(w->PageControl1->currentIndex(), int(Tfrm_notAdvanceQuery::SendDetailPage));
    // Snapshot of every statement so far; queries on the detail pages must add none.
    const QStringList sent = server->opened;
    for (int page : {1, 3}) {
        showPage(page);
        // A year-wide range that would give other rows if the query were run.
        setDates("2024-01-01 00:00:00", "2024-12-31 00:00:00");
        query();
        EXPECT_EQ(server->opened, sent);
        EXPECT_EQ(w->PageControl1->currentIndex(), page);
        EXPECT_TRUE(host->dialogs->messages.isEmpty());
    }
    // The detail still holds what the earlier drill-down loaded.
    EXPECT_EQ(column(w->cdsSendDetail, "BILL_CODE"), QStringList{"NA02"});
}

TEST_F(NotAdvanceTest, DatesAreCheckedForSenseButNotForSpan)
{
    // Fifty days: accepted, and NA06 of 1 April is counted.
    setDates("2024-04-01 00:00:00", "2024-05-20 23:59:59");
    query();
    EXPECT_TRUE(host->dialogs->messages.isEmpty());
    // With NA06 included, the Shanghai sending row counts two; its fee is left unchecked.
    EXPECT_EQ(totals(w->cdsSendTotal, "send_site").filter(QStringLiteral("上海浦东网点|2|")).size(), 1)
        << totals(w->cdsSendTotal, "send_site").join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(server->opened.last().contains(
        QStringLiteral("between to_date('2024-04-01 00:00:00','yyyy-mm-dd hh24:mi:ss') and to_date('2024-05-20 23:59:59','yyyy-mm-dd hh24:mi:ss')")));

    const int sent = int(server->opened.size());
    // The end is one second before the start.
    setDates("2024-05-20 00:00:01", "2024-05-20 00:00:00");
    query();
    ASSERT_EQ(host->dialogs->messages.size(), 1);
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：结束日期不能比开始日期还早！"));

    // The clerk empties the start box.
    host->dialogs->clear();
    // Emptied through a key press, as a clerk would do it, rather than by setting the text.
    w->ehStartDate->setFocus();
    w->ehStartDate->selectAll();
    QTest::keyClick(w->ehStartDate, Qt::Key_Delete);
    ASSERT_TRUE(w->ehStartDate->isEmpty());
    query();
    ASSERT_EQ(host->dialogs->messages.size(), 1);
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：您所输入的日期时间错误！"));
    EXPECT_EQ(server->opened.size(), sent) << "nothing reaches the server";
    EXPECT_EQ(totals(w->cdsSendTotal, "send_site").filter(QStringLiteral("上海浦东网点|2|")).size(), 1)
        << "the totals shown stay";
}

TEST_F(NotAdvanceTest, DrillDownUsesWhatTheTotalsWereMadeWithNotWhatTheBoxesHoldNow)
{
    setDates("2024-04-01 00:00:00", "2024-05-20 23:59:59");
    query();
    // The boxes change after the totals were made; the drill-down must keep the April to May
    // range, which is why NA06 appears.
    setDates("2024-05-20 00:00:00", "2024-05-20 23:59:59");
    ASSERT_TRUE(doubleClickRow(w->DataView1, QStringLiteral("上海浦东网点")));
    EXPECT_EQ(column(w->cdsSendDetail, "BILL_CODE"), (QStringList{"NA06", "NA02"})) << "ordered by sending date";

    // Waybill mode: the list that made the totals, even after the list was cleared.
    showPage(Tfrm_notAdvanceQuery::DispTotalPage);
    // Waybill mode with three codes.
    w->InputList1->CheckBox1->setChecked(true);
    w->InputList1->Memo1->setPlainText(QStringLiteral("NA01\nNA03\nNA06"));
    query();
    EXPECT_EQ(column(w->cdsDispTotal, "dispatch_site"), QStringList{QStringLiteral("北京朝阳网点")});
    EXPECT_EQ(column(w->cdsDispTotal, "ps"), QStringList{"2"});
    // This button empties the list before the drill-down.
    QTest::mouseClick(w->InputList1->SpeedButton1, Qt::LeftButton);
    w->InputList1->CheckBox1->setChecked(false);
    host->dialogs->clear();
    ASSERT_TRUE(doubleClickRow(w->DataView3, QStringLiteral("北京朝阳网点")));
    EXPECT_TRUE(host->dialogs->messages.isEmpty());
    EXPECT_EQ(column(w->cdsDispDetail, "BILL_CODE"), (QStringList{"NA06", "NA01"}));
    // The detail reuses the in-list built for the totals, NA03 included, even though NA03 is not
    // among its rows.
    EXPECT_TRUE(server->opened.last().contains(QStringLiteral("a.bill_code in ('NA06','NA03','NA01')")));
}

TEST_F(NotAdvanceTest, AnEmptyWaybillListQueriesNothing)
{
    w->InputList1->CheckBox1->setChecked(true);
    query();
    // The check box is on but the list is empty, so only the message appears.
    EXPECT_EQ(host->dialogs->texts(), QStringList{QStringLiteral("详细：没有输入任何运单编号！")});
    EXPECT_TRUE(server->opened.isEmpty());
    EXPECT_FALSE(w->cdsSendTotal->active());
}

TEST_F(NotAdvanceTest, ADetailThatFailsToOpenLeavesTheTotalsPageOnShow)
{
    setDates("2024-05-20 00:00:00", "2024-05-20 23:59:59");
    query();
    // Dropping the balance table makes the detail statement fail on the server.
    host->server().execute(QStringLiteral("drop table TAB_BALANCE_DETAIL"));
    ASSERT_TRUE(doubleClickRow(w->DataView1, QStringLiteral("上海浦东网点")));
    // The failed drill-down does not switch to the detail page.
    EXPECT_EQ(w->PageControl1->currentIndex(), 0);
    ASSERT_EQ(host->dialogs->messages.size(), 1) << "the server's error is shown";
    EXPECT_EQ(w->dataSet(), w->cdsSendTotal);
}
