// The center query: rows of the login center's finance center, the re-pricing of a posted row.
#include "QueryFixture.h"
#include "queries/Ufrm_CenterQuery.h"

using namespace kvtest;

namespace {

// Every test here runs against the center query window through the shared query-window fixture,
// which supplies w, host and the open, date, query and reading helpers.
class CenterQueryTest : public QueryWindowTest<kv::Tfrm_CenterQuery> {
protected:
    // Opens the window by its module command, sets a range covering 19 and 20 May and queries; the
    // repricing tests locate rows in this listing.
    void openAndQueryDates()
    {
        open(QStringLiteral("frm_CenterQuery111"));
        setDates("2024-05-19 00:00:00", "2024-05-20 23:59:59");
        query();
    }
    kv::Field *f(const char *name) const { return w->cdsQuery->fieldByName(QString::fromLatin1(name)); }
};

TEST_F(CenterQueryTest, ByDatesEitherSideOfTheFinanceCenterIsListed)
{
    openAndQueryDates();
    EXPECT_TRUE(host->dialogs->messages.isEmpty());
    // ...001, ...002 and ...006 are sent from 上海财务中心, ...003 and ...005 dispatched to it.
    EXPECT_EQ(bills(), (QStringList{QStringLiteral("880000000001"), QStringLiteral("880000000002"),
                                    QStringLiteral("880000000003"), QStringLiteral("880000000005"),
                                    QStringLiteral("880000000006")}));
    // The footer total covers the five listed rows, so a missing or extra row moves it off 31.
    EXPECT_DOUBLE_EQ(footerSum("DISPATCH_FEE"), 31);
}

TEST_F(CenterQueryTest, SiteBoxesNarrowAsTypedAndUnknownTextMatchesNothing)
{
    open(QStringLiteral("frm_CenterQuery111"));
    setDates("2024-05-19 00:00:00", "2024-05-20 23:59:59");
    // Text in the Eh2 box keeps only the rows whose site matches it: two of the five.
    w->DBLookupComboboxEh2->setText(QStringLiteral("北京朝阳网点"));
    query();
    EXPECT_EQ(bills(), (QStringList{QStringLiteral("880000000003"), QStringLiteral("880000000005")}));
    // Text absent from the list, even with an apostrophe in it, raises no dialog; the query still
    // runs and leaves the dataset open but empty.
    w->DBLookupComboboxEh1->setText(QStringLiteral("没有'这个网点"));
    query();
    EXPECT_TRUE(host->dialogs->messages.isEmpty());
    EXPECT_TRUE(w->cdsQuery->active());
    EXPECT_EQ(bills(), QStringList());
}

TEST_F(CenterQueryTest, ByBillsARecordOfAnotherFinanceCenterYieldsNoRow)
{
    open(QStringLiteral("frm_CenterQuery111"));
    setBills(QStringLiteral("880000000004\n880000000003"));
    query();
    // Record 004 is left out although its number was asked for, while 003, dispatched to the
    // login's finance center, is listed.
    EXPECT_EQ(bills(), QStringList{QStringLiteral("880000000003")});
}

TEST_F(CenterQueryTest, APostedRowIsRepricedWithTheFourteenArgumentForm)
{
    openAndQueryDates();
    // The recording service is cleared and given a fixed result, so both fees can be checked
    // against 12.345 and only this post's calls are counted.
    RecordingPriceService::reset();
    RecordingPriceService::result() = 12.345;
    ASSERT_TRUE(w->cdsQuery->locate(QStringLiteral("BILL_CODE"), QStringLiteral("880000000002")));
    w->cdsQuery->edit();
    // Changing the dispatch site makes the post look up its finance center and price the row
    // again.
    f("DISPATCH_SITE")->setAsString(QStringLiteral("北京朝阳网点"));
    w->cdsQuery->post();
    EXPECT_TRUE(host->dialogs->messages.isEmpty());
    EXPECT_EQ(f("DISPATCH_FINANCE_CENTER")->asString(), QStringLiteral("北京财务中心"));
    EXPECT_DOUBLE_EQ(f("BIG_GOODS_FEE")->asFloat(), 12.345);
    EXPECT_DOUBLE_EQ(f("DISPATCH_FEE")->asFloat(), 12.345);

    // There are two calls, one per fee: the first asks for 大货费 and the second for 派件大货费, and only
    // that seventh argument differs between them.
    ASSERT_EQ(RecordingPriceService::calls().size(), 2);
    for (int i = 0; i < 2; ++i) {
        const PriceCall &call = RecordingPriceService::calls()[i];
        EXPECT_EQ(call.form, 14);
        // The sending site goes first and its finance center twelfth, the new dispatch site third
        // and its finance center thirteenth; the second, eighth and ninth arguments are null.
        const QVariantList expected{QStringLiteral("上海浦东网点"), QVariant(), QStringLiteral("北京朝阳网点"),
                                    QStringLiteral("物品"), 50.5, QStringLiteral("班车"),
                                    i == 0 ? QStringLiteral("大货费") : QStringLiteral("派件大货费"), QVariant(), QVariant(),
                                    QStringLiteral("1"), 1.0, QStringLiteral("上海财务中心"), QStringLiteral("北京财务中心"),
                                    QStringLiteral("2024-05-20 11:00:00")};
        ASSERT_EQ(call.args.size(), 14);
        for (int a = 0; a < 14; ++a)
            EXPECT_EQ(call.args[a], expected[a]) << "call " << i << " argument " << a + 1;
    }
    // Nothing goes to the server: the change waits in the log, and closing asks about it.
    EXPECT_EQ(w->cdsQuery->changeCount(), 1);
    // Cancel is queued as the answer to the unsaved-changes prompt, so close returns false and the
    // window stays open.
    host->dialogs->answers.enqueue(kv::Dialogs::Cancel);
    EXPECT_FALSE(w->close());
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：您所做的操作并未保存，确定要关闭吗？"));
    // Reading the table straight from the server shows the stored row untouched: it still has no
    // dispatch finance center and keeps the old fee of 30.
    const kv::ResultSet stored = host->server().open(
        QStringLiteral("select DISPATCH_FINANCE_CENTER, BIG_GOODS_FEE from TAB_BIG_GOODS where BILL_CODE='880000000002'"));
    EXPECT_FALSE(stored.rows[0][0].isValid());
    EXPECT_DOUBLE_EQ(stored.rows[0][1].toDouble(), 30);
}

TEST_F(CenterQueryTest, ARowWithoutADispatchFinanceCenterIsRefused)
{
    openAndQueryDates();
    RecordingPriceService::reset();
    ASSERT_TRUE(w->cdsQuery->locate(QStringLiteral("BILL_CODE"), QStringLiteral("880000000002")));
    w->cdsQuery->edit();
    // Row 002 has no dispatch finance center and the unlisted site supplies none, so the post
    // aborts before any price call and the dataset stays in Edit.
    f("DISPATCH_SITE")->setAsString(QStringLiteral("不在名单的网点"));
    EXPECT_THROW(w->cdsQuery->post(), kv::Abort);
    ASSERT_EQ(host->dialogs->messages.size(), 1);
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：派件财务中心必须填写！"));
    EXPECT_EQ(host->dialogs->last().caption, QStringLiteral("中心大货查询"));
    EXPECT_EQ(w->cdsQuery->state(), kv::DataSetState::Edit);
    EXPECT_TRUE(RecordingPriceService::calls().isEmpty());

    // A site missing from the list keeps the finance center the row already had.
    w->cdsQuery->cancel();
    // Row 003 already carries 上海财务中心 as its dispatch finance center, so the same unlisted site
    // posts without complaint.
    ASSERT_TRUE(w->cdsQuery->locate(QStringLiteral("BILL_CODE"), QStringLiteral("880000000003")));
    w->cdsQuery->edit();
    f("DISPATCH_SITE")->setAsString(QStringLiteral("不在名单的网点"));
    w->cdsQuery->post();
    EXPECT_EQ(f("DISPATCH_FINANCE_CENTER")->asString(), QStringLiteral("上海财务中心"));
}

TEST_F(CenterQueryTest, WithoutAPriceFunctionThePostIsRefused)
{
    // The global value is set before the window opens; the next assertion confirms the window then
    // has no price function.
    host->setGlobalValue(QStringLiteral("CalcPrice"), QStringLiteral("0"));
    openAndQueryDates();
    ASSERT_EQ(w->priceFunction(), nullptr);
    // Messages from opening are cleared so the later check sees only what the post raised.
    host->dialogs->clear();
    ASSERT_TRUE(w->cdsQuery->locate(QStringLiteral("BILL_CODE"), QStringLiteral("880000000003")));
    w->cdsQuery->edit();
    f("WEIGHT")->setAsFloat(99);
    EXPECT_THROW(w->cdsQuery->post(), kv::Abort);
    EXPECT_EQ(host->dialogs->texts(), QStringList{QStringLiteral("详细：没有可用的计价函数，无法计算运费！")});
    EXPECT_DOUBLE_EQ(f("BIG_GOODS_FEE")->asFloat(), 40);
}

} // namespace

// What the host heads a printed list with, read by name as the host reads it.
TEST_F(CenterQueryTest, TellsTheHostItsCriteriaForThePrintedList)
{
    open(QStringLiteral("frm_CenterQuery111"));
    // The criteria are read through the dynamic property on each call, so they reflect the boxes
    // as they are now.
    const auto criteria = [this] { return w->property("QueryCriteria").toString(); };
    setDates("2024-05-19 00:00:00", "2024-05-20 23:59:59");
    EXPECT_EQ(criteria(), QStringLiteral("寄件日期：2024-05-19 00:00:00 至 2024-05-20 23:59:59"))
        << "empty site boxes are left out";

    // Eh2 is headed as the sending site and Eh1 as the dispatch site, each added after two spaces.
    w->DBLookupComboboxEh2->setText(QStringLiteral("北京朝阳网点"));
    w->DBLookupComboboxEh1->setText(QStringLiteral("上海浦东网点"));
    EXPECT_EQ(criteria(), QStringLiteral("寄件日期：2024-05-19 00:00:00 至 2024-05-20 23:59:59  "
                                         "寄件网点：北京朝阳网点  派件网点：上海浦东网点"));

    // By waybill numbers the dates and sites play no part, in the query as in its heading.
    setBills(QStringLiteral("880000000001\n\n880000000003\n880000000005\n"));
    // The blank line and the trailing newline are not counted, which leaves three numbers.
    EXPECT_EQ(criteria(), QStringLiteral("按单号查询：共 3 个单号"));
}
