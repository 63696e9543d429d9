// The center entry window driven through its controls, as a clerk at the keyboard.
#include <QToolButton>

#include "CenterEntryFixture.h"
#include "frames/frame_DataView.h"
#include "frames/frame_Panel.h"
#include "ui/DBDateTimeEdit.h"
#include "ui/DBGrid.h"

using namespace kvtest;
using kv::Dialogs;

// Checks the window as it opens: title, panel, lookup sources, grid columns and the new record it
// stands on.
TEST_F(CenterEntryTest, LayoutOfTheWindow)
{
    ASSERT_TRUE(open());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("大货中心代理录入"));
    // The unfolded panel height, which the F12 fold later returns to.
    EXPECT_EQ(w->Panel1->height(), 86);
    EXPECT_FALSE(w->Button1->isVisible());
    // The save command uses Button1 even though the button is hidden.
    EXPECT_EQ(w->saveButton(), w->Button1);
    // The sending-site box and the destination box look up their names in two different site
    // lists.
    EXPECT_EQ(w->SendSite->listSource()->objectName(), QStringLiteral("ds_AllSite2"));
    EXPECT_EQ(w->DBLookupComboboxEh1->listSource()->objectName(), QStringLiteral("ds_AllSite"));
    QStringList titles;
    // Grid column titles, which must appear in exactly this order.
    for (kv::GridColumn *c : w->DataView1->DataViewGrid->columns())
        titles << c->title();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("货单号"), QStringLiteral("大货类型"), QStringLiteral("重量"),
                                   QStringLiteral("件数"), QStringLiteral("收件地址"), QStringLiteral("派件网点"),
                                   QStringLiteral("寄件日期"), QStringLiteral("大货派费"), QStringLiteral("大货费"),
                                   QStringLiteral("备注"), QStringLiteral("寄件站点"), QStringLiteral("大货派费手续费"),
                                   QStringLiteral("大货手续费"), QStringLiteral("中心收大货费"), QStringLiteral("入帐")}));
    const auto ops = w->DataView1->DataViewGrid->allowedOperations();
    EXPECT_TRUE(ops.testFlag(kv::GridOperation::Insert) && ops.testFlag(kv::GridOperation::Update));
    EXPECT_EQ(w->ComboBox1->currentText(), QStringLiteral("超重"));
    EXPECT_EQ(w->Senddate->value().date(), QDate(2024, 5, 20)) << "the server's date";
    EXPECT_EQ(w->lastSendSite(), QString());
    // The window opens already inserting a record, so typing can begin at once.
    EXPECT_EQ(w->adoInput->state(), kv::DataSetState::Insert);
    EXPECT_EQ(w->SendSite->text(), QString()) << "the first record starts without a sending site";
}

// Two waybills entered only with keys; Enter moves through the boxes in a fixed order, and Enter
// in the address box saves and starts the next record.
TEST_F(CenterEntryTest, KeyboardOnlyEntryOfTwoWaybillsForTwoSites)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    w->bill_code->setFocus();
    ASSERT_EQ(focusName(), QStringLiteral("bill_code"));

    type(QStringLiteral("880000000701"));
    enter();
    EXPECT_EQ(focusName(), QStringLiteral("SendSite"));
    type(QStringLiteral("021101")); // a second-level site by its code
    enter();
    // The site code typed is replaced by the site's name when Enter leaves the box.
    EXPECT_EQ(w->SendSite->text(), QStringLiteral("浦东川沙网点"));
    EXPECT_EQ(focusName(), QStringLiteral("DBLookupComboboxEh1"));
    type(QStringLiteral("北京朝阳网点"));
    enter();
    EXPECT_EQ(focusName(), QStringLiteral("DBEditEh2")) << "the date box is not on the way";
    type(QStringLiteral("45.5"));
    enter();
    EXPECT_EQ(focusName(), QStringLiteral("DBEditEh3"));
    type(QStringLiteral("2"));
    enter();
    EXPECT_EQ(focusName(), QStringLiteral("ComboBox1"));
    key(Qt::Key_Down); // 超长
    enter();
    EXPECT_EQ(focusName(), QStringLiteral("DBEditEh4"));
    type(QStringLiteral("朝阳路1号"));
    enter(); // saves this record and starts the next

    ASSERT_TRUE(host->dialogs->messages.isEmpty()) << host->dialogs->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(RecordingPriceService::calls().size(), 2) << "one key, one post: center and dispatch fees";
    EXPECT_EQ(stagedCodes(), QStringList{QStringLiteral("880000000701")});
    EXPECT_EQ(w->adoInput->state(), kv::DataSetState::Insert);
    EXPECT_EQ(focusName(), QStringLiteral("bill_code"));
    // The remembered sending site is the superior of the site that was typed, not the typed site
    // itself.
    EXPECT_EQ(w->lastSendSite(), QStringLiteral("上海浦东网点"));
    EXPECT_EQ(w->SendSite->text(), QStringLiteral("上海浦东网点")) << "the next record offers the superior site";

    // The second waybill, for another sending site.
    type(QStringLiteral("880000000702"));
    enter();
    // Select-all replaces the superior site offered by the new record with another sending site.
    selectAllAndType(QStringLiteral("北京朝阳网点"));
    enter();
    type(QStringLiteral("杭州西湖网点"));
    enter();
    type(QStringLiteral("88"));
    enter();
    type(QStringLiteral("1"));
    enter();
    enter(); // the type box keeps 超长
    type(QStringLiteral("西湖大道2号"));
    enter();
    ASSERT_TRUE(host->dialogs->messages.isEmpty()) << host->dialogs->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(stagedCodes(), (QStringList{QStringLiteral("880000000701"), QStringLiteral("880000000702")}));

    // Fold the panel, then upload with the host's save command.
    key(Qt::Key_F12);
    EXPECT_EQ(w->Panel1->height(), w->WorkPanel1->ShowSpeed->height());
    upload();
    EXPECT_EQ(host->dialogs->texts(), (QStringList{QStringLiteral("确定要存储此运单吗?"),
                                                   QStringLiteral("详细：保存成功 2,保存失败0条.")}))
        << "the blank new record is not posted";
    // Both waybills in code order, so row 0 is 880000000701 and row 1 is 880000000702.
    const kv::ResultSet rs = host->server().open(QStringLiteral(
        "select BILL_CODE, SEND_SITE, DISPATCH_SITE, DISPATCH_UNDERLING_SITE, ACCEPT_ADDRESS, Big_Goods_Type, WEIGHT, "
        "PIECE_NUMBER, BIG_GOODS_FEE from TAB_BIG_GOODS order by BILL_CODE"));
    ASSERT_EQ(rs.rows.size(), 2);
    EXPECT_EQ(rs.rows[0][1].toString(), QStringLiteral("上海浦东网点"));
    EXPECT_EQ(rs.rows[0][2].toString(), QStringLiteral("北京朝阳网点"));
    EXPECT_EQ(rs.rows[0][4].toString(), QStringLiteral("代理录入"));
    EXPECT_EQ(rs.rows[0][5].toString(), QStringLiteral("超长"));
    EXPECT_DOUBLE_EQ(rs.rows[0][6].toDouble(), 45.5);
    EXPECT_EQ(rs.rows[0][7].toInt(), 2);
    EXPECT_EQ(rs.rows[1][1].toString(), QStringLiteral("北京朝阳网点"));
    EXPECT_EQ(rs.rows[1][3].toString(), QStringLiteral("杭州西湖网点"));
    EXPECT_EQ(rs.rows[1][4].toString(), QStringLiteral("代理录入"));
    EXPECT_TRUE(stagedCodes().isEmpty());
    key(Qt::Key_F12);
    EXPECT_EQ(w->Panel1->height(), 86);
}

// An empty number is not checked; a wrong one gives the rule error once and keeps the focus and
// the text.
TEST_F(CenterEntryTest, LeavingTheNumberBoxChecksTheRuleOncePerMove)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    w->bill_code->setFocus();
    key(Qt::Key_Tab); // empty: no check
    EXPECT_TRUE(host->dialogs->messages.isEmpty());
    EXPECT_EQ(focusName(), QStringLiteral("SendSite"));

    // Backtab returns to the number box, so the next Tab leaves it again.
    key(Qt::Key_Backtab);
    type(QStringLiteral("12345"));
    key(Qt::Key_Tab);
    // One move out of the box gives exactly one message.
    EXPECT_EQ(host->dialogs->texts(), QStringList{QStringLiteral("单号规则错误！")});
    EXPECT_EQ(focusName(), QStringLiteral("bill_code"));
    EXPECT_EQ(w->bill_code->text(), QStringLiteral("12345"));
}

// The new row the window stands on holds only the preset sending site: leaving it for an
// earlier row drops it without a word, and the earlier row can be corrected.
TEST_F(CenterEntryTest, AnEarlierRowCanBeRevisitedWhileTheNewRowHoldsOnlyItsPresets)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    typeRecord(QStringLiteral("880000000701"));
    ASSERT_TRUE(host->dialogs->messages.isEmpty()) << host->dialogs->texts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(w->adoInput->state(), kv::DataSetState::Insert);
    ASSERT_FALSE(f("SEND_SITE")->asString().isEmpty()) << "the new row carries the preset sending site";

    // Clicking row 0 drops the unsaved new row with no question, because it holds only the preset.
    clickRow(0);
    EXPECT_TRUE(host->dialogs->messages.isEmpty()) << host->dialogs->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w->adoInput->state(), kv::DataSetState::Browse);
    EXPECT_EQ(f("BILL_CODE")->asString(), QStringLiteral("880000000701"));
    // Only the staged record is left; the dropped row was never stored.
    EXPECT_EQ(w->adoInput->recordCount(), 1);
    EXPECT_EQ(stagedCodes(), QStringList{QStringLiteral("880000000701")});
}

// Delete asks for confirmation, keeps the row on Cancel and removes it from the store on Ok.
TEST_F(CenterEntryTest, DeleteAsksAndDiscardsTheStagedRowOnlyWhenConfirmed)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    typeRecord(QStringLiteral("880000000701"));
    typeRecord(QStringLiteral("880000000702"));
    clickRow(0);
    ASSERT_EQ(f("BILL_CODE")->asString(), QStringLiteral("880000000701"));

    // Cancel answers the delete question, so both rows stay staged.
    host->dialogs->answers.enqueue(kv::Dialogs::Cancel);
    QTest::keyClick(w->DataView1->DataViewGrid, Qt::Key_Delete);
    EXPECT_EQ(host->dialogs->texts(), QStringList{QStringLiteral("详细：确定要删除运单880000000701吗？删除后不会上传。")});
    EXPECT_EQ(stagedCodes().size(), 2);

    host->dialogs->clear();
    host->dialogs->answers.enqueue(kv::Dialogs::Ok);
    // Selects row 0 again before the second Delete, which is confirmed with Ok.
    clickRow(0);
    QTest::keyClick(w->DataView1->DataViewGrid, Qt::Key_Delete);
    EXPECT_EQ(host->dialogs->messages.size(), 1);
    EXPECT_EQ(stagedCodes(), QStringList{QStringLiteral("880000000702")});
    EXPECT_EQ(w->adoInput->state(), kv::DataSetState::Insert) << "the boxes stand on a new record again";
}

TEST_F(CenterEntryTest, LeavingAWrongNumberByClickingARowShowsTheRuleErrorOnce)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    typeRecord(QStringLiteral("880000000701"));
    w->bill_code->setFocus();
    type(QStringLiteral("12345"));
    // Clicking a row while the number box holds a wrong number shows the rule error once and does
    // not move to the row.
    clickRow(0);
    EXPECT_EQ(host->dialogs->texts(), QStringList{QStringLiteral("单号规则错误！")});
    EXPECT_EQ(focusName(), QStringLiteral("bill_code"));
    EXPECT_EQ(w->adoInput->state(), kv::DataSetState::Insert);
    EXPECT_EQ(w->bill_code->text(), QStringLiteral("12345"));

    // The next click acts as usual once the number is corrected away.
    host->dialogs->clear();
    // Select-all and Backspace empty the box, and an empty number is not checked, so the next
    // click moves to the row.
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Backspace);
    clickRow(0);
    EXPECT_TRUE(host->dialogs->messages.isEmpty()) << host->dialogs->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(f("BILL_CODE")->asString(), QStringLiteral("880000000701"));
}

TEST_F(CenterEntryTest, SiteBoxesTurnCodesIntoNamesAndTheDropDownNeverEmptiesTypedText)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    w->SendSite->setFocus();
    type(QStringLiteral("0210"));
    key(Qt::Key_F4); // into the drop-down
    EXPECT_TRUE(w->SendSite->isDropDownVisible());
    EXPECT_EQ(w->SendSite->text(), QStringLiteral("0210"));
    // Escape closes the drop-down without clearing the text typed before it opened.
    QTest::keyClick(w->SendSite->dropDownView(), Qt::Key_Escape);
    EXPECT_EQ(w->SendSite->text(), QStringLiteral("0210")) << "the way into the drop-down is no exit";
    EXPECT_EQ(focusName(), QStringLiteral("SendSite"));
    key(Qt::Key_Tab); // an unlisted text: emptied, and the box keeps the focus
    EXPECT_EQ(w->SendSite->text(), QString());
    EXPECT_EQ(focusName(), QStringLiteral("SendSite"));
    // Each site box turns a listed code into its name; Tab then moves on, so the next code is
    // typed into the destination box.
    type(QStringLiteral("010001"));
    key(Qt::Key_Tab);
    EXPECT_EQ(w->SendSite->text(), QStringLiteral("北京朝阳网点"));
    type(QStringLiteral("057101"));
    key(Qt::Key_Tab);
    EXPECT_EQ(w->DBLookupComboboxEh1->text(), QStringLiteral("杭州西湖网点"));
    EXPECT_TRUE(host->dialogs->messages.isEmpty());
}

TEST_F(CenterEntryTest, TheDateBoxDatesNewRecordsAndAPostedRecordKeepsItsDate)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    // The clerk sets the date box to the day the goods were sent.
    QTest::mouseClick(w->Senddate, Qt::LeftButton, {}, QPoint(4, w->Senddate->height() / 2));
    ASSERT_EQ(focusName(), QStringLiteral("Senddate"));
    // Home moves to the first section so that typing 2023 gives 2023-05-20 in place of the
    // server's 2024-05-20.
    key(Qt::Key_Home);
    type(QStringLiteral("2023")); // the year section
    const QDateTime chosen = w->Senddate->value();
    EXPECT_EQ(chosen.date(), QDate(2023, 5, 20));
    // A later server time and a short wait must leave the box unchanged.
    host->setServerDateTime(QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
    QTest::qWait(50);
    EXPECT_EQ(w->Senddate->value(), chosen) << "nothing refreshes the box";

    // A record with weight 90, the type box as it stands and no address, dated from the box.
    typeRecord(QStringLiteral("880000000801"), QStringLiteral("90"), TypeBox::AsItStands, QString());
    ASSERT_TRUE(host->dialogs->messages.isEmpty()) << host->dialogs->texts().join(QLatin1Char('|')).toStdString();
    // Drops the new blank record and moves to the staged one to read its date.
    w->adoInput->cancel();
    w->adoInput->first();
    EXPECT_EQ(f("SEND_DATE")->asDateTime(), chosen);

    // Correcting the staged record later keeps its date, whatever the box shows now.
    QTest::mouseClick(w->Senddate, Qt::LeftButton, {}, QPoint(4, w->Senddate->height() / 2));
    key(Qt::Key_Home);
    key(Qt::Key_Down);
    ASSERT_NE(w->Senddate->value(), chosen);
    w->DBEditEh2->setFocus();
    selectAllAndType(QStringLiteral("95"));
    // Posting the corrected weight of 95 keeps the record's original send date.
    w->adoInput->post();
    EXPECT_EQ(f("SEND_DATE")->asDateTime(), chosen);
    EXPECT_DOUBLE_EQ(f("WEIGHT")->asFloat(), 95.0);
}

namespace {

// A whole record typed by keys that the window refuses when Enter in the address box posts it:
// one message, nothing more staged, and the record stays as typed for correcting.
struct TypedRefusal {
    // The case label, used as the test name and in failure output.
    const char *name;
    bool withPrice;          // false: the host publishes no price service
    const char *stagedFirst; // a waybill typed and staged before, or nullptr
    // The waybill number that typeRecord enters for the refused record.
    const char *code;
    // The weight text typed for the refused record.
    const char *weight;
    // How typeRecord leaves the type box for the refused record.
    CenterEntryTest::TypeBox typeBox;
    // The address typed last; Enter in that box posts the record.
    const char *address;
    // The only message text the refusal may show.
    const char *message;
};

// Prints only the case name, so failure output shows the label rather than the struct's raw bytes.
void PrintTo(const TypedRefusal &c, std::ostream *os) { *os << c.name; }

// The center fixture combined with a TypedRefusal parameter.
class CenterEntryTypedRefusal : public CenterEntryTest, public ::testing::WithParamInterface<TypedRefusal> {};

} // namespace

TEST_P(CenterEntryTypedRefusal, IsShownOnceAndTheRecordStaysAsTyped)
{
    const TypedRefusal &c = GetParam();
    // Setting CalcPrice to 0 opens the window with no price function, which the next check
    // confirms.
    if (!c.withPrice)
        host->setGlobalValue(QStringLiteral("CalcPrice"), QStringLiteral("0"));
    ASSERT_TRUE(open());
    ASSERT_EQ(w->priceFunction() != nullptr, c.withPrice);
    ASSERT_TRUE(host->activate());
    if (!c.withPrice)
        host->dialogs->clear(); // opening without a price service has said so already
    QStringList staged;
    // An earlier waybill typed and staged cleanly, which the refused record may repeat.
    if (c.stagedFirst) {
        typeRecord(QString::fromLatin1(c.stagedFirst));
        ASSERT_TRUE(host->dialogs->messages.isEmpty()) << host->dialogs->texts().join(QLatin1Char('|')).toStdString();
        staged << QString::fromLatin1(c.stagedFirst);
    }
    typeRecord(QString::fromLatin1(c.code), QString::fromLatin1(c.weight), c.typeBox, QString::fromUtf8(c.address));
    EXPECT_EQ(host->dialogs->texts(), QStringList{QString::fromUtf8(c.message)});
    EXPECT_EQ(stagedCodes(), staged);
    // The refused record stays in insert mode with its typed values.
    EXPECT_TRUE(w->adoInput->isEditing());
    EXPECT_EQ(w->adoInput->state(), kv::DataSetState::Insert) << "what was typed stays for correcting";
}

// Two refusals: a waybill already staged typed again, and a record posted with no price function;
// each is named by its label.
INSTANTIATE_TEST_SUITE_P(
    Keys, CenterEntryTypedRefusal,
    ::testing::Values(
        TypedRefusal{"staged_waybill_typed_again", true, "880000000701", "880000000701", "50",
                     CenterEntryTest::TypeBox::Overlength, "朝阳路1号",
                     "详细：运单880000000701已经录入，还没有上传，不能重复录入！"},
        TypedRefusal{"no_price_function", false, nullptr, "880000000901", "90", CenterEntryTest::TypeBox::AsItStands, "",
                     "详细：没有可用的计价函数，无法计算运费！"}),
    [](const ::testing::TestParamInfo<TypedRefusal> &info) { return std::string(info.param.name); });
