/*
 * Drives the center big-goods edit window end to end: each test seeds the server with Record rows,
 * opens the window through CenterTest::open, queries through the hidden query button, and then
 * works the grid, the type box and the save and recalculation buttons. Checks go to three places:
 * the dialogs the host recorded, the rows left on the server, and the calls logged by
 * RecordingPriceService. Any answer a dialog will ask for is queued on host->dialogs before the
 * click that raises it. RecordingPriceService::result() sets what every price call returns.
 */
#include <QApplication>
#include <QMainWindow>

#include "CenterFixture.h"
#include "frames/SortFeatures.h"
#include "frames/frame_InputList.h"
#include "module/udm_BasicData.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>

using namespace kvtest;
using kv::Dialogs;

namespace {

// Three records sent on 2024-05-18, one the day before, one of another sending site.
QString editFixture()
{
    // Waybills 660000000001 to 660000000003 weigh 41, 42 and 43 and use Record's default sending
    // time, 2024-05-18 09:00:00, so they all fall inside queryDates' default day.
    QString sql;
    for (int i = 1; i <= 3; ++i) {
        Record r;
        r.code = QStringLiteral("66000000000%1").arg(i);
        r.weight = 40 + i;
        sql += r.insertSql();
    }
    // Sent one second before the default range opens, so a date query skips it while a
    // waybill-number query still finds it.
    Record before;
    before.code = QStringLiteral("660000000009");
    before.sent = QStringLiteral("2024-05-17 23:59:59");
    sql += before.insertSql();
    // Sent on the same day, but with the sending and dispatch sites swapped, so only a query by
    // sending site tells it apart from the other three.
    Record other;
    other.code = QStringLiteral("660000000008");
    other.sendSite = QStringLiteral("北京朝阳网点");
    other.dispatchSite = QStringLiteral("上海浦东网点");
    sql += other.insertSql();
    return sql;
}

QString rowsFixture(int count)
{
    QString sql;
    // Codes are "67" followed by i padded to ten digits, so i = 3 gives 670000000003. Each row
    // gets a different BIG_GOODS_FEE (100, 99, …), which gives a sort on that column a strict
    // order.
    for (int i = 0; i < count; ++i) {
        Record r;
        r.code = QStringLiteral("67%1").arg(i, 10, 10, QLatin1Char('0'));
        r.bigFee = 100 - i; // a fee column that the recalculation rewrites
        sql += r.insertSql();
    }
    return sql;
}

} // namespace

// Holds the opened edit window. cds() is the window's query dataset, the one the grid, the save
// and the recalculation all work on.
class CenterEditTest : public CenterTest {
protected:
    kv::Tfrm_CenterEdit *w = nullptr;
    kv::ClientDataSet *cds() const { return w->cdsQuery; }
    void openEdit(const QString &fixture, bool withPrice = true)
    {
        w = open<kv::Tfrm_CenterEdit>("frm_CenterEdit", fixture, withPrice);
        ASSERT_TRUE(w);
    }
};

TEST_F(CenterEditTest, OpensWithTheDocumentedControlsAndRegistersItsButtons)
{
    openEdit(editFixture());
    EXPECT_EQ(w->caption(), QStringLiteral("中心大货编辑"));
    // Both date boxes start from the workstation's date, not the server's, so the expected texts
    // are built from QDate::currentDate.
    EXPECT_EQ(w->ehStartDate->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"));
    EXPECT_EQ(w->ehEndDate->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59"));
    EXPECT_EQ(w->ComboBox1->count(), 3);
    EXPECT_EQ(w->ComboBox1->currentText(), QStringLiteral("超重"));
    EXPECT_TRUE(w->priceFunction());
    EXPECT_EQ(w->saveButton(), w->Button2);
    EXPECT_EQ(w->queryButton(), w->Button1);
    // The query button stays hidden; the tests still press it through invokeMethod("click"), which
    // is how the host's query command reaches it.
    EXPECT_FALSE(w->Button1->isVisible());
    EXPECT_TRUE(w->Button3->isVisible());
    EXPECT_TRUE(host->dialogs->messages.isEmpty());
    kv::DBGrid *grid = w->DataView1->DataViewGrid;
    EXPECT_EQ(grid->allowedOperations(), kv::GridOperation::Update | kv::GridOperation::Delete);
    EXPECT_EQ(grid->columnCount(), 19);
    EXPECT_FALSE(grid->columnByField(QStringLiteral("DISPATCH_UNDERLING_SITE"))->visible());
    EXPECT_TRUE(grid->columnByField(QStringLiteral("BL_RECORD_AUDITOR"))->checkBox());
}

TEST_F(CenterEditTest, QueryListsTheDayAndTheTypedSitesAndRefusesALongRange)
{
    openEdit(editFixture());
    queryDates(w);
    ASSERT_TRUE(cds()->active());
    // The three waybills of the 18th plus 660000000008 make four. Waybill 660000000009, sent on
    // the 17th, is outside the range.
    EXPECT_EQ(cds()->recordCount(), 4) << "the day's records of every finance center";

    // This box filters by sending site. Only 660000000008 was sent from 北京朝阳网点; the other three
    // are merely dispatched there.
    w->DBLookupComboboxEh2->setText(QStringLiteral("北京朝阳网点"));
    queryDates(w);
    EXPECT_EQ(cds()->recordCount(), 1);
    EXPECT_EQ(f(cds(), "BILL_CODE")->asString(), QStringLiteral("660000000008"));

    // A typed apostrophe is part of the site's name, not of the statement.
    w->DBLookupComboboxEh2->setText(QStringLiteral("x' or '1'='1"));
    // The quote characters reach the query as part of the site text, so no row matches and no
    // error dialog appears.
    queryDates(w);
    EXPECT_EQ(cds()->recordCount(), 0);
    EXPECT_TRUE(host->dialogs->messages.isEmpty());

    w->DBLookupComboboxEh2->setText(QString());
    // From 04-01 00:00:00 to 05-03 00:00:01 is 32 days plus one second, that is 2,764,801 seconds
    // against a limit of 2,764,800. The range is refused, and the message names the limit of 32.
    queryDates(w, QStringLiteral("2024-04-01 00:00:00"), QStringLiteral("2024-05-03 00:00:01"));
    ASSERT_EQ(host->dialogs->messages.size(), 1);
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：结束日期不能超过开始日期\"32\"天！"));
    EXPECT_EQ(cds()->recordCount(), 0) << "no query was sent";

    host->dialogs->clear();
    // With the waybill list switched on, the query looks up the typed numbers. The 17th's waybill
    // is found even though it lies outside the date boxes.
    w->InputList1->CheckBox1->setChecked(true);
    w->InputList1->Memo1->setPlainText(QStringLiteral("660000000009\n660000000001"));
    QMetaObject::invokeMethod(w->Button1, "click");
    EXPECT_EQ(cds()->recordCount(), 2) << "by waybill numbers the dates play no part";
}

TEST_F(CenterEditTest, PostRepricesWithTheElevenArgumentFormAndHalvesAPositiveBigGoodsFee)
{
    openEdit(editFixture());
    queryDates(w);
    // Each case gives the price result, the fee the post should write, and the expected
    // DISPATCH_FEE. A result of 25 halves to 12.5. Results of 0 and -2 leave the seeded fee of 7.
    const struct {
        const char *code;
        double result;
        double dispatchFee;
    } cases[] = {{"660000000001", 25, 12.5}, {"660000000002", 0, 7}, {"660000000003", -2, 7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        RecordingPriceService::reset();
        // The log is reset for every case, so the call counts below cover only this case's post.
        RecordingPriceService::result() = c.result;
        ASSERT_TRUE(at(cds(), QString::fromLatin1(c.code)));
        typeInCell(w->DataView1, "WEIGHT", QStringLiteral("61.5"));
        cds()->post();
        EXPECT_DOUBLE_EQ(f(cds(), "CENTER_ACCEPT_FEE")->asFloat(), c.result);
        EXPECT_DOUBLE_EQ(f(cds(), "BIG_GOODS_FEE")->asFloat(), c.result);
        EXPECT_DOUBLE_EQ(f(cds(), "DISPATCH_FEE")->asFloat(), c.dispatchFee);
        EXPECT_EQ(f(cds(), "MODIFIER")->asString(), QStringLiteral("测试员"));
        EXPECT_EQ(f(cds(), "MODIFIER_CODE")->asString(), QStringLiteral("9001"));
        EXPECT_EQ(f(cds(), "MODIFY_SITE")->asString(), QStringLiteral("上海浦东网点"));
        // Each post prices the row twice: once for 中心大货费 and once for 大货费. Both calls pass the
        // sending site, the dispatch site and the weight just typed.
        ASSERT_EQ(RecordingPriceService::calls().size(), 2);
        for (const PriceCall &call : RecordingPriceService::calls()) {
            EXPECT_EQ(call.args[0].toString(), QStringLiteral("上海浦东网点"));
            EXPECT_EQ(call.args[1].toString(), QStringLiteral("北京朝阳网点"));
            EXPECT_DOUBLE_EQ(call.args[3].toDouble(), 61.5);
        }
        EXPECT_EQ(callsNamed(QStringLiteral("中心大货费")), 1);
        EXPECT_EQ(callsNamed(QStringLiteral("大货费")), 1);
    }
}

TEST_F(CenterEditTest, TypeBoxChangesDataOnlyWhileARowIsEdited)
{
    openEdit(editFixture());
    queryDates(w);
    ASSERT_TRUE(at(cds(), QStringLiteral("660000000001")));
    // The dataset is still browsing, so the box's new text must not reach the record or add a
    // change.
    w->ComboBox1->setCurrentText(QStringLiteral("超长"));
    EXPECT_EQ(f(cds(), "BIG_GOODS_TYPE")->asString(), QStringLiteral("超重"));
    EXPECT_EQ(cds()->state(), kv::DataSetState::Browse);
    EXPECT_EQ(cds()->changeCount(), 0);

    // Typing into a cell puts the row into Edit, and from then on the type box writes
    // BIG_GOODS_TYPE.
    typeInCell(w->DataView1, "REMARK", QStringLiteral("后门"));
    ASSERT_EQ(cds()->state(), kv::DataSetState::Edit);
    w->ComboBox1->setCurrentText(QStringLiteral("超体积"));
    EXPECT_EQ(f(cds(), "BIG_GOODS_TYPE")->asString(), QStringLiteral("超体积"));
    w->ComboBox1->setCurrentText(QString());
    EXPECT_EQ(f(cds(), "BIG_GOODS_TYPE")->asString(), QStringLiteral("超体积")) << "an empty text changes nothing";
}

TEST_F(CenterEditTest, SaveWithNothingPendingSaysSoAndSendsNothing)
{
    openEdit(editFixture());
    queryDates(w);
    // faulty->statements counts every statement sent to the server. An unchanged count proves the
    // empty save never reached it.
    const int statements = faulty->statements;
    QMetaObject::invokeMethod(w->Button2, "click");
    ASSERT_EQ(host->dialogs->messages.size(), 1);
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：没有任何数据需要保存！"));
    EXPECT_EQ(host->dialogs->last().caption, QStringLiteral("数据保存"));
    EXPECT_EQ(host->dialogs->last().icon, Dialogs::Icon::Warning);
    EXPECT_EQ(faulty->statements, statements);
}

TEST_F(CenterEditTest, RecalculationOf59RowsStepsTheProgressWindowAsDocumented)
{
    openEdit(rowsFixture(59));
    queryDates(w);
    ASSERT_EQ(cds()->recordCount(), 59);
    RecordingPriceService::result() = 25;

    struct Seen {
        int max, position;
        QString text;
        bool ownerEnabled;
    };
    QList<Seen> seen;
    // afterPost runs once for each row the recalculation posts. It records what the progress
    // window shows at that moment, or -1 values when no window is open.
    cds()->afterPost = [&seen](kv::DataSet &) {
        kv::Tfrm_Progress *p = kv::currentProgress();
        seen.append(p ? Seen{p->progress->maxValue(), p->progress->progress(), p->lbCaption->text(),
                             p->owner() && p->owner()->isEnabled()}
                      : Seen{-1, -1, QString(), true});
    };
    // Answers the "是否进行批量计算?" confirmation with Yes.
    host->dialogs->answers.enqueue(Dialogs::Yes);
    QMetaObject::invokeMethod(w->Button3, "click");

    ASSERT_EQ(seen.size(), 59) << "every row posted once";
    for (int i = 0; i < 59; ++i) {
        SCOPED_TRACE(i);
        // The bar has three steps. The first thirty posts see step 1 and the "准备" caption; the
        // remaining twenty-nine see step 2 and "正在".
        EXPECT_EQ(seen[i].max, 3);
        EXPECT_EQ(seen[i].position, i < 30 ? 1 : 2);
        EXPECT_EQ(seen[i].text, i < 30 ? QStringLiteral("准备批量计算.") : QStringLiteral("正在批量计算."));
        EXPECT_FALSE(seen[i].ownerEnabled) << "the host's window is out of reach while the run lasts";
    }
    EXPECT_EQ(kv::currentProgress(), nullptr);
    EXPECT_TRUE(host->isEnabled());
    ASSERT_EQ(host->dialogs->messages.size(), 2);
    EXPECT_EQ(host->dialogs->messages[0].text, QStringLiteral("是否进行批量计算?"));
    EXPECT_EQ(host->dialogs->messages[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(host->dialogs->messages[0].buttons, Dialogs::Yes | Dialogs::No);
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：批量计算完毕！"));
    EXPECT_EQ(host->dialogs->last().icon, Dialogs::Icon::Information);
    EXPECT_EQ(cds()->changeCount(), 59);
    // 12.5 is the halved price result of 25. Two calls for each of the 59 rows gives 118.
    EXPECT_EQ(cds()->recNo(), 1) << "back on the first row";
    EXPECT_FALSE(cds()->controlsDisabled());
    EXPECT_DOUBLE_EQ(f(cds(), "DISPATCH_FEE")->asFloat(), 12.5);
    EXPECT_EQ(RecordingPriceService::calls().size(), 2 * 59);

    // "No" leaves everything as it is.
    RecordingPriceService::reset();
    host->dialogs->answers.enqueue(Dialogs::No);
    QMetaObject::invokeMethod(w->Button3, "click");
    EXPECT_TRUE(RecordingPriceService::calls().isEmpty());
}

TEST_F(CenterEditTest, RecalculationOverAGridSortedByAFeeVisitsEveryRowOnceAndKeepsTheSort)
{
    openEdit(rowsFixture(40));
    queryDates(w);
    kv::DBGrid *grid = w->DataView1->DataViewGrid;
    // Clicking the fee title sorts the grid through the sort index.
    grid->titleClick(grid->columnByField(QStringLiteral("BIG_GOODS_FEE")));
    ASSERT_EQ(cds()->indexName(), QString::fromLatin1(kv::kSortIndexName));
    // Every row's fee becomes the same: a re-sort after each post would move rows under the run.
    RecordingPriceService::result() = 60;
    host->dialogs->answers.enqueue(Dialogs::Yes);
    QMetaObject::invokeMethod(w->Button3, "click");
    EXPECT_EQ(callsNamed(QStringLiteral("大货费")), 40);
    EXPECT_EQ(cds()->changeCount(), 40);
    EXPECT_EQ(cds()->indexName(), QString::fromLatin1(kv::kSortIndexName));
    EXPECT_FALSE(cds()->sortKeys().isEmpty());
}

TEST_F(CenterEditTest, WithoutAPriceFunctionAPostIsRefusedAndTheRunEndsCleanly)
{
    openEdit(rowsFixture(5), false);
    EXPECT_FALSE(w->priceFunction());
    queryDates(w);
    ASSERT_EQ(cds()->recordCount(), 5);

    // CalcPrice is "0" here (withPrice is false), so repricing this edit has no price function.
    typeInCell(w->DataView1, "WEIGHT", QStringLiteral("70"));
    EXPECT_THROW(cds()->post(), kv::Abort);
    ASSERT_EQ(host->dialogs->messages.size(), 1);
    EXPECT_EQ(host->dialogs->last().text, kv::noPriceFunctionText());
    EXPECT_EQ(cds()->state(), kv::DataSetState::Edit) << "the typed value is kept for the clerk";

    // The save posts the open edit first; its refusal stops the save.
    host->dialogs->clear();
    // The save first posts the pending edit. That post is refused, so only the refusal is shown
    // and the server keeps the seeded weight of 50.
    QMetaObject::invokeMethod(w->Button2, "click");
    EXPECT_EQ(host->dialogs->texts(), QStringList{kv::noPriceFunctionText()});
    EXPECT_EQ(serverValue(QStringLiteral("select WEIGHT from TAB_BIG_GOODS where BILL_CODE='670000000000'")).toDouble(), 50);
    cds()->cancel();

    host->dialogs->clear();
    // The run starts at the first row whatever row is current. It fails there, and afterwards
    // 670000000000 is current, in Browse, with no changes.
    ASSERT_TRUE(at(cds(), QStringLiteral("670000000003")));
    host->dialogs->answers.enqueue(Dialogs::Yes);
    QMetaObject::invokeMethod(w->Button3, "click");
    EXPECT_EQ(host->dialogs->texts(), (QStringList{QStringLiteral("是否进行批量计算?"), kv::noPriceFunctionText()}));
    EXPECT_EQ(kv::currentProgress(), nullptr) << "the progress window is finished";
    EXPECT_TRUE(host->isEnabled()) << "the host's window is enabled again";
    EXPECT_EQ(cds()->state(), kv::DataSetState::Browse) << "the failed row is out of edit";
    EXPECT_EQ(f(cds(), "BILL_CODE")->asString(), QStringLiteral("670000000000")) << "and current";
    EXPECT_FALSE(cds()->controlsDisabled());
    EXPECT_EQ(cds()->changeCount(), 0);
}

TEST_F(CenterEditTest, DeletedRecordLeavesOneModificationLogRowAndEditsAreSaved)
{
    openEdit(editFixture());
    queryDates(w);
    RecordingPriceService::result() = 30;
    ASSERT_TRUE(at(cds(), QStringLiteral("660000000001")));
    typeInCell(w->DataView1, "REMARK", QStringLiteral("放门卫"));
    ASSERT_TRUE(at(cds(), QStringLiteral("660000000003")));
    // Ok confirms the deletion that Ctrl+Delete asks for, which leaves three of the day's four
    // rows.
    host->dialogs->answers.enqueue(Dialogs::Ok); // confirm the deletion
    QTest::keyClick(w->DataView1->DataViewGrid, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(cds()->recordCount(), 3);

    host->dialogs->clear();
    QMetaObject::invokeMethod(w->Button2, "click");
    ASSERT_EQ(host->dialogs->messages.size(), 1);
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：数据保存成功！"));
    EXPECT_EQ(host->dialogs->last().caption, QStringLiteral("中心大货编辑"));
    EXPECT_EQ(host->dialogs->last().icon, Dialogs::Icon::Information);
    EXPECT_EQ(cds()->changeCount(), 0);

    const auto log = serverRows(QStringLiteral("select BILL_CODE, MODIFY_TABLE_NAME, OPERATION_TYPE, MODIFIER, "
                                               "DELETE_OR_UPDATE_ID from tab_modify"));
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0][0].toString(), QStringLiteral("660000000003"));
    EXPECT_EQ(log[0][1].toString(), QStringLiteral("运单表"));
    EXPECT_EQ(log[0][2].toString(), QStringLiteral("删除"));
    EXPECT_EQ(log[0][3].toString(), QStringLiteral("测试员"));
    // DELETE_OR_UPDATE_ID joins the deleted record's values, each followed by '|': sending site,
    // dispatch site, sending date, dispatch fee and registering clerk.
    EXPECT_EQ(log[0][4].toString(), QStringLiteral("上海浦东网点|北京朝阳网点|2024-05-18 09:00:00|7|录入员|"));
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from TAB_BIG_GOODS where BILL_CODE='660000000003'")).toInt(), 0);
    EXPECT_EQ(serverValue(QStringLiteral("select REMARK from TAB_BIG_GOODS where BILL_CODE='660000000001'")).toString(),
              QStringLiteral("放门卫"));
    // Moving away posted the remark edit, which repriced the row at 30; half of that gives the
    // saved DISPATCH_FEE of 15.
    EXPECT_EQ(serverValue(QStringLiteral("select DISPATCH_FEE from TAB_BIG_GOODS where BILL_CODE='660000000001'")).toDouble(), 15);
}

TEST_F(CenterEditTest, FailedSaveLeavesTheChangeLogAndTheServerAsTheyWere)
{
    openEdit(editFixture());
    queryDates(w);
    RecordingPriceService::result() = 30;
    ASSERT_TRUE(at(cds(), QStringLiteral("660000000001")));
    typeInCell(w->DataView1, "REMARK", QStringLiteral("放门卫"));
    cds()->post();

    // Only a modification: the server refuses the update.
    faulty->refuse = [](const QString &sql, const QVariantList &) { return sql.contains(QStringLiteral("update"), Qt::CaseInsensitive); };
    host->dialogs->clear();
    // Only the update statement is refused. The server's text appears after "详细：" in a warning,
    // and the one pending change survives for a retry.
    QMetaObject::invokeMethod(w->Button2, "click");
    ASSERT_EQ(host->dialogs->messages.size(), 1);
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：refused by the server"));
    EXPECT_EQ(host->dialogs->last().icon, Dialogs::Icon::Warning);
    EXPECT_EQ(cds()->changeCount(), 1);

    // With a deletion: the log row is refused after the record changes went through.
    ASSERT_TRUE(at(cds(), QStringLiteral("660000000002")));
    cds()->deleteRecord();
    // Now the record changes go through and the tab_modify insert fails. ApplyWithModifyLog's
    // transaction rolls both back, so waybill 002 is still on the server, no log row exists and
    // both changes stay pending.
    faulty->refuse = [](const QString &sql, const QVariantList &) { return sql.contains(QStringLiteral("tab_modify"), Qt::CaseInsensitive); };
    host->dialogs->clear();
    QMetaObject::invokeMethod(w->Button2, "click");
    ASSERT_EQ(host->dialogs->messages.size(), 1);
    EXPECT_TRUE(host->dialogs->last().text.startsWith(QStringLiteral("详细："))) << host->dialogs->last().text.toStdString();
    EXPECT_NE(host->dialogs->last().text, QStringLiteral("详细：数据保存成功！"));
    EXPECT_EQ(cds()->changeCount(), 2);
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from TAB_BIG_GOODS where BILL_CODE='660000000002'")).toInt(), 1);
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from tab_modify")).toInt(), 0);
    EXPECT_NE(serverValue(QStringLiteral("select REMARK from TAB_BIG_GOODS where BILL_CODE='660000000001'")).toString(),
              QStringLiteral("放门卫"));

    // The same changes go through once the server takes them.
    faulty->refuse = nullptr;
    host->dialogs->clear();
    // The same two pending changes now save in one go, and they leave exactly one log row.
    QMetaObject::invokeMethod(w->Button2, "click");
    EXPECT_EQ(host->dialogs->texts(), QStringList{QStringLiteral("详细：数据保存成功！")});
    EXPECT_EQ(serverValue(QStringLiteral("select count(*) from tab_modify")).toInt(), 1);
}

TEST_F(CenterEditTest, RequeryOverUnsavedChangesAsksFirst)
{
    openEdit(editFixture());
    queryDates(w);
    RecordingPriceService::result() = 30;
    ASSERT_TRUE(at(cds(), QStringLiteral("660000000001")));
    typeInCell(w->DataView1, "REMARK", QStringLiteral("放门卫"));
    cds()->post();
    // Cancel at the question keeps the posted remark pending and skips the query.
    host->dialogs->answers.enqueue(Dialogs::Cancel);
    queryDates(w);
    ASSERT_EQ(host->dialogs->messages.size(), 1);
    EXPECT_EQ(host->dialogs->last().icon, Dialogs::Icon::Question);
    EXPECT_EQ(cds()->changeCount(), 1) << "the changes are kept";
    // Ok discards the pending change and runs the query, which brings back the day's four rows.
    host->dialogs->answers.enqueue(Dialogs::Ok);
    queryDates(w);
    EXPECT_EQ(cds()->changeCount(), 0);
    EXPECT_EQ(cds()->recordCount(), 4);
}
