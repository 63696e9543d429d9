/*
 * These tests cover the big-goods batch posting window. Fixtures insert waybill records and their
 * signatures as SQL, and openRecord opens the window over them, with or without a price service.
 * queryDates loads the unposted records of the finance center, and the window also loads a
 * separate list of all signatures. The batch button walks the main list. For each row it takes the
 * earliest signing site, resolves second-level signers to their superior, prices three fees with a
 * piece deduction and sets the posting mark. The save button then writes the rows to the server,
 * and a fresh query drops the posted rows.
 */
#include "CenterFixture.h"
#include "frames/SortFeatures.h"

using namespace kvtest;
using kv::Dialogs;

namespace {

Record rec(const char *code)
{
    // Only the code is set, and every other field keeps Record's defaults. The expectations below
    // show a default record dispatched from the Beijing Chaoyang site under the Beijing finance
    // center, with fees of 30, 40 and 7.
    Record r;
    r.code = QString::fromLatin1(code);
    return r;
}

// What the main list must and must not show, and the cases of the posting rules.
QString accountingFixture()
{
    QString sql;
    // This default record is signed by its own dispatch site.
    Record firstLevel = rec("680000000001");
    sql += firstLevel.insertSql() + signSql(firstLevel.code, QStringLiteral("北京朝阳网点"));

    // Sent from Beijing, dispatched under our finance center, signed by a second-level site.
    Record secondLevel = rec("680000000002");
    secondLevel.sendSite = QStringLiteral("北京朝阳网点");
    secondLevel.sendCenter = QStringLiteral("北京财务中心");
    secondLevel.dispatchSite = QStringLiteral("上海浦东网点");
    secondLevel.underling = QStringLiteral("上海浦东网点");
    secondLevel.dispatchCenter = QStringLiteral("上海财务中心");
    sql += secondLevel.insertSql() + signSql(secondLevel.code, QStringLiteral("浦东川沙网点"));

    // This signer does not appear in the site list.
    Record unknownSite = rec("680000000003");
    sql += unknownSite.insertSql() + signSql(unknownSite.code, QStringLiteral("火星网点"));

    // This record has no signature, so the main list leaves it out.
    sql += rec("680000000004").insertSql(); // not signed for

    // This record is already posted with mark "1", so the main list leaves it out.
    Record posted = rec("680000000005");
    posted.posted = QStringLiteral("1");
    sql += posted.insertSql() + signSql(posted.code, QStringLiteral("北京朝阳网点"));

    // The send center is moved to Beijing, so the record falls under another center on both sides.
    // It is left out even though it is signed and unposted.
    Record otherCenter = rec("680000000006");
    otherCenter.sendSite = QStringLiteral("北京朝阳网点");
    otherCenter.sendCenter = QStringLiteral("北京财务中心");
    sql += otherCenter.insertSql() + signSql(otherCenter.code, QStringLiteral("北京朝阳网点"));

    // A mark of "0" still counts as unposted. The 3 pieces show up as a larger deduction than the
    // default records get.
    Record pieces = rec("680000000007");
    pieces.pieces = 3;
    pieces.posted = QStringLiteral("0");
    sql += pieces.insertSql() + signSql(pieces.code, QStringLiteral("北京朝阳网点"));
    return sql;
}

} // namespace

class CenterRecordTest : public CenterTest {
protected:
    // This pointer is null until openRecord succeeds.
    kv::Tfrm_CenterRecord *w = nullptr;
    kv::ClientDataSet *cds() const { return w->cdsQuery; }
    // Passing false for withPrice opens the window with no price function. The last test uses
    // this.
    void openRecord(const QString &fixture, bool withPrice = true)
    {
        // The ASSERT returns only from this helper, so callers that go on depend on w being set.
        w = open<kv::Tfrm_CenterRecord>("frm_CenterRecord", fixture, withPrice);
        ASSERT_TRUE(w);
    }
    // The codes are sorted so that comparisons do not depend on the grid's row order.
    QStringList listed() const
    {
        QStringList out;
        for (int i = 0; i < cds()->recordCount(); ++i)
            out << kv::valueToText(cds()->rowAt(i)[f(cds(), "BILL_CODE")->index()]);
        out.sort();
        return out;
    }
    // Button3 runs the batch posting.
    void batch() { QMetaObject::invokeMethod(w->Button3, "click"); }
    // The posting mark and the two dispatch sites the batch left on a waybill's row.
    void expectPosting(const char *code, const char *mark, const char *dispatch, const char *underling)
    {
        SCOPED_TRACE(code);
        // The helper leaves the cursor on this row, so the caller's later field reads refer to the
        // same waybill.
        ASSERT_TRUE(at(cds(), QString::fromLatin1(code)));
        EXPECT_EQ(f(cds(), "BL_RECORD_AUDITOR")->asString(), QString::fromLatin1(mark));
        EXPECT_EQ(f(cds(), "DISPATCH_SITE")->asString(), QString::fromUtf8(dispatch));
        EXPECT_EQ(f(cds(), "DISPATCH_UNDERLING_SITE")->asString(), QString::fromUtf8(underling));
    }
};

TEST_F(CenterRecordTest, ListsSignedUnpostedRecordsOfTheFinanceCenterOnEitherSide)
{
    openRecord(accountingFixture());
    EXPECT_EQ(w->caption(), QStringLiteral("大货批量录帐"));
    EXPECT_EQ(w->saveButton(), w->Button2);
    EXPECT_EQ(w->queryButton(), w->Button1);
    queryDates(w);
    EXPECT_TRUE(host->dialogs->messages.isEmpty()) << host->dialogs->texts().join(' ').toStdString();
    // Waybill 004 is unsigned, 005 is posted and 006 belongs to another center, so none of them is
    // listed.
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("680000000001"), QStringLiteral("680000000002"),
                                     QStringLiteral("680000000003"), QStringLiteral("680000000007")}));
    // The fixture holds six signatures: 001, 002, 003, 005, 006 and 007.
    EXPECT_EQ(w->cdsSign->recordCount(), 6) << "the sign list is not restricted to the finance center";
    EXPECT_TRUE(w->cdsSign->findField(QStringLiteral("SRECORD_SITE")));
}

TEST_F(CenterRecordTest, BatchPostsFromTheSigningSiteWithTheSecondLevelRuleAndThePieceDeduction)
{
    openRecord(accountingFixture());
    queryDates(w);
    // The tariff answers each fee on its own, so a fee priced under another's name shows.
    RecordingPriceService::resultByFee() = {{QStringLiteral("中心大货费"), 50},
                                            {QStringLiteral("大货费"), 45},
                                            {QStringLiteral("大货派件费"), 20}};
    batch();
    ASSERT_EQ(host->dialogs->messages.size(), 1);
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：批量录帐完毕，录帐3条，未录帐1条！"));
    EXPECT_EQ(host->dialogs->last().icon, Dialogs::Icon::Information);

    const struct {
        const char *code;
        const char *mark;
        const char *dispatch;
        const char *underling;
        const char *dispatchCenter;
        double centerFee, bigFee, dispatchFee;
    } cases[] = {
        {"680000000001", "1", "北京朝阳网点", "北京朝阳网点", "北京财务中心", 50, 44, 19},
        {"680000000002", "1", "上海浦东网点", "浦东川沙网点", "上海财务中心", 50, 44, 19},
        // A signing site the site list lacks: unposted, its own sites and fees kept.
        {"680000000003", "0", "北京朝阳网点", "北京朝阳网点", "北京财务中心", 30, 40, 7},
        {"680000000007", "1", "北京朝阳网点", "北京朝阳网点", "北京财务中心", 50, 42, 17},
    };
    for (const auto &c : cases) {
        expectPosting(c.code, c.mark, c.dispatch, c.underling);
        SCOPED_TRACE(c.code);
        EXPECT_EQ(f(cds(), "DISPATCH_FINANCE_CENTER")->asString(), QString::fromUtf8(c.dispatchCenter));
        EXPECT_DOUBLE_EQ(f(cds(), "CENTER_ACCEPT_FEE")->asFloat(), c.centerFee);
        EXPECT_DOUBLE_EQ(f(cds(), "BIG_GOODS_FEE")->asFloat(), c.bigFee);
        EXPECT_DOUBLE_EQ(f(cds(), "DISPATCH_FEE")->asFloat(), c.dispatchFee);
        EXPECT_EQ(f(cds(), "MODIFIER")->asString(), QStringLiteral("测试员"));
    }
    // Three fees for each posted row, in the eleven-argument form, priced to the new site.
    EXPECT_EQ(RecordingPriceService::calls().size(), 9);
    EXPECT_EQ(callsNamed(QStringLiteral("中心大货费")), 3);
    EXPECT_EQ(callsNamed(QStringLiteral("大货费")), 3);
    EXPECT_EQ(callsNamed(QStringLiteral("大货派件费")), 3);
    // Waybill 002 was sent from Beijing, so at least one call must price from that site to the
    // superior of its signer.
    bool pricedToSuperior = false;
    for (const PriceCall &call : RecordingPriceService::calls())
        pricedToSuperior = pricedToSuperior ||
                           (call.args[0].toString() == QStringLiteral("北京朝阳网点") &&
                            call.args[1].toString() == QStringLiteral("上海浦东网点"));
    EXPECT_TRUE(pricedToSuperior);

    // The save writes the marks; the posted records are no longer listed.
    host->dialogs->clear();
    QMetaObject::invokeMethod(w->Button2, "click");
    EXPECT_EQ(host->dialogs->texts(), QStringList{QStringLiteral("详细：数据保存成功！")});
    EXPECT_EQ(serverValue(QStringLiteral("select DISPATCH_SITE from TAB_BIG_GOODS where BILL_CODE='680000000002'")).toString(),
              QStringLiteral("上海浦东网点"));
    EXPECT_EQ(serverValue(QStringLiteral("select BIG_GOODS_FEE from TAB_BIG_GOODS where BILL_CODE='680000000007'")).toDouble(), 42);
    EXPECT_EQ(serverValue(QStringLiteral("select DISPATCH_FEE from TAB_BIG_GOODS where BILL_CODE='680000000007'")).toDouble(), 17);
    EXPECT_EQ(serverValue(QStringLiteral("select DISPATCH_SITE from TAB_BIG_GOODS where BILL_CODE='680000000003'")).toString(),
              QStringLiteral("北京朝阳网点")) << "no empty site reached the server";
    queryDates(w);
    // Every other listed row was posted by the batch, so only 003 comes back.
    EXPECT_EQ(listed(), QStringList{QStringLiteral("680000000003")});
}

TEST_F(CenterRecordTest, ASecondLevelSignerSettlesUnderItsSuperiorsFinanceCenterOrNotAtAllAndTheEarliestSignatureSettles)
{
    // These sites are registered before the window opens. Each takes a name, a type, a superior
    // and a finance center. The first has no superior, and the second has a superior that the site
    // list lacks.
    beforeExec = [](TestHost &h) {
        addHostSite(h, QStringLiteral("浦东孤立网点"), QStringLiteral("二级网点"), QString(), QStringLiteral("上海财务中心"));
        addHostSite(h, QStringLiteral("浦东迷路网点"), QStringLiteral("二级网点"), QStringLiteral("火星网点"),
                    QStringLiteral("上海财务中心"));
        // Listed with a finance center of its own, which is not the one it settles under.
        addHostSite(h, QStringLiteral("朝阳望京网点"), QStringLiteral("二级网点"), QStringLiteral("北京朝阳网点"),
                    QStringLiteral("望京财务中心"));
    };
    QString sql;
    Record noSuperior = rec("680000000011");
    sql += noSuperior.insertSql() + signSql(noSuperior.code, QStringLiteral("浦东孤立网点"));
    Record unknownSuperior = rec("680000000012");
    sql += unknownSuperior.insertSql() + signSql(unknownSuperior.code, QStringLiteral("浦东迷路网点"));
    // Signed twice: the later signature is stored first.
    Record twice = rec("680000000013");
    // Waybill 013 is settled by the earlier Pudong Chuansha signature even though the later one
    // was inserted first.
    sql += twice.insertSql() + signSql(twice.code, QStringLiteral("北京朝阳网点"), QStringLiteral("2024-05-21 10:00:00")) +
           signSql(twice.code, QStringLiteral("浦东川沙网点"), QStringLiteral("2024-05-19 10:00:00"));
    // Dispatched under our finance center, signed under Beijing's.
    Record ownCenter = rec("680000000014");
    ownCenter.dispatchSite = QStringLiteral("上海浦东网点");
    ownCenter.underling = QStringLiteral("上海浦东网点");
    ownCenter.dispatchCenter = QStringLiteral("上海财务中心");
    // This row is listed through its own dispatch center. After posting it settles under the
    // Beijing center of the signer's superior, not under the signer's own Wangjing center.
    sql += ownCenter.insertSql() + signSql(ownCenter.code, QStringLiteral("朝阳望京网点"));
    openRecord(sql);
    queryDates(w);
    // Every fee is priced at 50.
    RecordingPriceService::result() = 50;
    batch();
    // The two signers without a usable superior stay unposted, which gives 2 posted and 2 not
    // posted.
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：批量录帐完毕，录帐2条，未录帐2条！"));

    const struct {
        const char *code;
        const char *mark;
        const char *dispatch;
        const char *underling;
        const char *dispatchCenter;
    } cases[] = {
        {"680000000011", "0", "北京朝阳网点", "北京朝阳网点", "北京财务中心"},
        {"680000000012", "0", "北京朝阳网点", "北京朝阳网点", "北京财务中心"},
        {"680000000013", "1", "上海浦东网点", "浦东川沙网点", "上海财务中心"},
        {"680000000014", "1", "北京朝阳网点", "朝阳望京网点", "北京财务中心"},
    };
    for (const auto &c : cases) {
        expectPosting(c.code, c.mark, c.dispatch, c.underling);
        EXPECT_EQ(f(cds(), "DISPATCH_FINANCE_CENTER")->asString(), QString::fromUtf8(c.dispatchCenter)) << c.code;
    }

    host->dialogs->clear();
    QMetaObject::invokeMethod(w->Button2, "click");
    EXPECT_EQ(host->dialogs->texts(), QStringList{QStringLiteral("详细：数据保存成功！")});
    EXPECT_EQ(serverValue(QStringLiteral("select DISPATCH_FINANCE_CENTER from TAB_BIG_GOODS where BILL_CODE='680000000014'"))
                  .toString(),
              QStringLiteral("北京财务中心"));
}

TEST_F(CenterRecordTest, AZeroFeeStaysZero)
{
    openRecord(accountingFixture());
    queryDates(w);
    // With every fee at 0, the 3-piece row keeps 0 rather than dropping to -3, and it is still
    // marked as posted.
    RecordingPriceService::result() = 0;
    batch();
    ASSERT_TRUE(at(cds(), QStringLiteral("680000000007")));
    EXPECT_EQ(f(cds(), "BL_RECORD_AUDITOR")->asString(), QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(f(cds(), "BIG_GOODS_FEE")->asFloat(), 0);
    EXPECT_DOUBLE_EQ(f(cds(), "DISPATCH_FEE")->asFloat(), 0);
}

TEST_F(CenterRecordTest, BatchOverAGridSortedByAFeePostsEveryRowOnce)
{
    QString sql;
    for (int i = 0; i < 25; ++i) {
        Record r;
        r.code = QStringLiteral("69%1").arg(i, 10, 10, QLatin1Char('0'));
        // Since 7 and 25 share no factor, the big fees are the 25 distinct values from 10 to 34.
        r.bigFee = 10 + (i * 7) % 25;
        sql += r.insertSql() + signSql(r.code, QStringLiteral("北京朝阳网点"));
    }
    openRecord(sql);
    queryDates(w);
    ASSERT_EQ(cds()->recordCount(), 25);
    kv::DBGrid *grid = w->DataView1->DataViewGrid;
    // Clicking the title twice makes the sort descending, and it sets the grid's sort index that
    // is checked next.
    grid->titleClick(grid->columnByField(QStringLiteral("BIG_GOODS_FEE")));
    grid->titleClick(grid->columnByField(QStringLiteral("BIG_GOODS_FEE"))); // descending
    ASSERT_EQ(cds()->indexName(), QString::fromLatin1(kv::kSortIndexName));
    RecordingPriceService::result() = 20; // every fee ends at 19: the rows would move under a re-sort
    QList<QString> postedCodes;
    // The hook records each posted code, so both a skipped row and a row posted twice would show
    // up.
    cds()->afterPost = [&](kv::DataSet &ds) { postedCodes << f(&ds, "BILL_CODE")->asString(); };
    batch();
    EXPECT_EQ(postedCodes.size(), 25);
    EXPECT_EQ(QSet<QString>(postedCodes.begin(), postedCodes.end()).size(), 25) << "each row once";
    EXPECT_EQ(callsNamed(QStringLiteral("大货费")), 25);
    // Each row has exactly one change after the batch.
    EXPECT_EQ(cds()->changeCount(), 25);
    EXPECT_EQ(cds()->indexName(), QString::fromLatin1(kv::kSortIndexName)) << "the grid's sort is back";
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：批量录帐完毕，录帐25条，未录帐0条！"));
}

TEST_F(CenterRecordTest, BatchStopsAtARowWithoutADispatchFinanceCenter)
{
    QString sql;
    // The third signer leaves its row without a dispatch finance center, and that row is where the
    // batch stops.
    const char *signers[] = {"北京朝阳网点", "浦东川沙网点", "杭州西湖网点", "北京朝阳网点"};
    for (int i = 0; i < 4; ++i) {
        Record r;
        r.code = QStringLiteral("68100000000%1").arg(i + 1);
        sql += r.insertSql() + signSql(r.code, QString::fromUtf8(signers[i]));
    }
    openRecord(sql);
    queryDates(w);
    kv::DBGrid *grid = w->DataView1->DataViewGrid;
    // Sorting by code puts the cursor on 681000000001, so the rows are posted in code order.
    grid->titleClick(grid->columnByField(QStringLiteral("BILL_CODE")));
    ASSERT_EQ(f(cds(), "BILL_CODE")->asString(), QStringLiteral("681000000001"));
    RecordingPriceService::result() = 30;
    batch();

    ASSERT_EQ(host->dialogs->messages.size(), 1);
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：派件财务中心必须填写！"));
    EXPECT_EQ(host->dialogs->last().caption, QStringLiteral("大货批量录帐"));
    EXPECT_EQ(host->dialogs->last().icon, Dialogs::Icon::Information);
    EXPECT_EQ(cds()->state(), kv::DataSetState::Browse) << "the failed row's edit is cancelled";
    // The batch does not go past the failing row, so 004 is never reached.
    EXPECT_EQ(f(cds(), "BILL_CODE")->asString(), QStringLiteral("681000000003")) << "the cursor is on it";
    EXPECT_FALSE(cds()->controlsDisabled());
    EXPECT_EQ(cds()->indexName(), QString::fromLatin1(kv::kSortIndexName));
    // Only the two rows before the failure are changed, and controls and the sort index are
    // restored despite the early stop.
    EXPECT_EQ(cds()->changeCount(), 2);
    const struct {
        const char *code;
        const char *mark;
    } rows[] = {{"681000000001", "1"}, {"681000000002", "1"}, {"681000000003", ""}, {"681000000004", ""}};
    for (const auto &r : rows) {
        ASSERT_TRUE(at(cds(), QString::fromLatin1(r.code)));
        EXPECT_EQ(f(cds(), "BL_RECORD_AUDITOR")->asString(), QString::fromLatin1(r.mark)) << r.code;
        // The rows after the stop keep their default underling site.
        if (!*r.mark) {
            EXPECT_EQ(f(cds(), "DISPATCH_UNDERLING_SITE")->asString(), QStringLiteral("北京朝阳网点")) << "untouched";
        }
    }
}

TEST_F(CenterRecordTest, WithoutAPriceFunctionTheBatchStopsWithAMessage)
{
    openRecord(accountingFixture(), false);
    queryDates(w);
    batch();
    ASSERT_EQ(host->dialogs->messages.size(), 1);
    // Without a price function the batch stops before touching any row: no change is made and no
    // edit is left open.
    EXPECT_EQ(host->dialogs->last().text, kv::noPriceFunctionText());
    EXPECT_EQ(cds()->changeCount(), 0);
    EXPECT_FALSE(cds()->isEditing());
}
