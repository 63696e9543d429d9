// The center entry's rules as plain functions: before-save checks and fees, the staging
// statements, the upload's pieces.
#include <gtest/gtest.h>

#include "data/ClientDataSet.h"
#include "entry/BigGoodsRules.h"
#include "entry/CenterEntryRules.h"
#include "entry/CenterEntryStaging.h"
#include "entry/CenterEntryUpload.h"
#include "module/PriceFunction.h"
#include "server/SqliteServer.h"
#include "support/QtPrinters.h"
#include "support/TestHost.h"
#include "hostapi/HostInterface.h"

using namespace kv;
using kvtest::RecordingPriceService;

namespace {

// The directory the rules look site names up in: two first-level sites each with a finance center,
// one second-level site under the first, and one first-level site with neither superior nor
// finance center.
std::unique_ptr<ClientDataSet> siteList()
{
    auto ds = std::make_unique<ClientDataSet>();
    ds->createDataSet({{QStringLiteral("SITE_NAME"), FieldType::String, 30},
                       {QStringLiteral("SITE_CODE"), FieldType::String, 10},
                       {QStringLiteral("type"), FieldType::String, 20},
                       {QStringLiteral("SUPERIOR_SITE"), FieldType::String, 30},
                       {QStringLiteral("SUPERIOR_FINANCE_CENTER"), FieldType::String, 30}});
    const QList<QStringList> rows{
        {QStringLiteral("上海浦东网点"), QStringLiteral("021001"), QStringLiteral("一级网点"), {}, QStringLiteral("上海财务中心")},
        {QStringLiteral("北京朝阳网点"), QStringLiteral("010001"), QStringLiteral("一级网点"), {}, QStringLiteral("北京财务中心")},
        {QStringLiteral("浦东川沙网点"), QStringLiteral("021101"), QStringLiteral("二级网点"), QStringLiteral("上海浦东网点"),
         QStringLiteral("上海财务中心")},
        {QStringLiteral("杭州西湖网点"), QStringLiteral("057101"), QStringLiteral("一级网点"), {}, {}},
    };
    // Empty entries are skipped, so those fields stay null rather than holding empty text;
    // field(i) relies on each row listing its values in the order of the definitions above.
    for (const QStringList &r : rows) {
        ds->append();
        for (int i = 0; i < r.size(); ++i)
            if (!r[i].isEmpty())
                ds->field(i)->setAsString(r[i]);
        ds->post();
    }
    ds->mergeChangeLog();
    return ds;
}

// A record with the columns of the center's staging table, in memory.
std::unique_ptr<ClientDataSet> record()
{
    auto ds = std::make_unique<ClientDataSet>();
    const auto s = [](const char *n, int size) { return FieldDef{QString::fromLatin1(n), FieldType::String, size}; };
    const auto t = [](const char *n, FieldType type) { return FieldDef{QString::fromLatin1(n), type, 0}; };
    ds->createDataSet({s("BILL_CODE", 20), t("SEND_DATE", FieldType::DateTime), t("WEIGHT", FieldType::Float),
                       t("PIECE_NUMBER", FieldType::Integer), s("ACCEPT_ADDRESS", 100), s("DISPATCH_SITE", 30),
                       s("SEND_SITE", 30), s("REGISTER_MAN", 30), s("SEND_FINANCE_CENTER", 30),
                       s("DISPATCH_FINANCE_CENTER", 30), s("DISPATCH_UNDERLING_SITE", 30),
                       t("DISPATCH_FEE", FieldType::Float), t("BIG_GOODS_FEE", FieldType::Float),
                       t("SAVE_DATE", FieldType::DateTime), t("REGISTER_DATE", FieldType::DateTime),
                       s("REGISTER_SITE", 30), s("REMARK", 100), t("BL_RECORD_AUDITOR", FieldType::Decimal),
                       t("DISPATCH_POUNDAGE", FieldType::Decimal), t("SEND_POUNDAGE", FieldType::Decimal),
                       t("CENTER_ACCEPT_FEE", FieldType::Decimal), s("Big_Goods_Type", 10)});
    return ds;
}

class CenterRulesTest : public ::testing::Test {
protected:
    // Members are built in declaration order, and directory is made from *sites, so sites must
    // stay declared above it.
    std::unique_ptr<ClientDataSet> sites = siteList();
    SiteDirectory directory{*sites};
    // Every price the rules ask for goes through the recording service: tests set result() to fix
    // the answer and read calls() to see each call's arguments.
    PriceFunction price{RecordingPriceService::table()};
    std::unique_ptr<ClientDataSet> rec = record();
    // Passed to the rules by reference and set by them to the sending site as stored; the first
    // test's table shows which refusals leave it untouched.
    QString lastSendSite;
    CenterEntryInputs in;

    // A fixed send date and clock let tests compare the stored dates exactly; the bill rule
    // accepts twelve digits, and offline starts as disconnected until the signed-for test switches
    // it to connected.
    void SetUp() override
    {
        RecordingPriceService::reset();
        RecordingPriceService::result() = 12.5;
        in.caption = QStringLiteral("大货中心代理录入");
        in.offline = QString(kOfflineDisconnected);
        in.billRule = QStringLiteral("^[0-9]{12}$");
        in.employeeName = QStringLiteral("中心录入员");
        in.site = QStringLiteral("上海转运中心");
        in.typeBoxText = QStringLiteral("超长");
        in.sendDate = QDateTime(QDate(2024, 5, 20), QTime(8, 0));
        in.now = QDateTime(QDate(2024, 5, 20), QTime(10, 30));
        in.newRecord = true;
    }

    Field *f(const char *name) const { return rec->fieldByName(QString::fromLatin1(name)); }

    // A new record as the boxes leave it; returns the refusal text, or empty when it may be saved.
    QString post(const QString &sendSite, const QString &destination, double weight, int pieces = 1,
                 const PriceFunction *withPrice = nullptr, bool usePrice = true)
    {
        // Appends only when no record is being edited, so a test that called cancel gets a fresh
        // record while one still in edit is filled again.
        if (!rec->isEditing())
            rec->append();
        f("BILL_CODE")->setAsString(QStringLiteral("880000000101"));
        f("WEIGHT")->setAsFloat(weight);
        f("PIECE_NUMBER")->setAsInteger(pieces);
        f("DISPATCH_UNDERLING_SITE")->setAsString(destination);
        in.sendSiteText = sendSite;
        // Passing usePrice false hands the rules a null price function; the signed-for lookup is
        // always null here.
        const auto refusal =
            applyCenterEntryRules(*rec, in, directory, nullptr, usePrice ? (withPrice ? withPrice : &price) : nullptr,
                                  lastSendSite);
        return refusal ? refusal->text : QString();
    }
};

} // namespace

// Weight 30 is refused and 30.5 passes; with 超重 in the type box 80 is refused but 80.5 passes and
// takes the service's 12.5, while 超长 and 超体积 are a flat 50 whatever the weight. The second-level
// 浦东川沙网点 is stored as its superior before the same-site check, so sending it to 上海浦东网点 is refused.
TEST_F(CenterRulesTest, TheCentersDifferencesFromTheSiteRules)
{
    struct Case {
        const char *name;
        const char *sendSite;
        const char *destination;
        double weight;
        const char *type;
        const char *refusal;     // empty: saved
        const char *storedSend;  // SEND_SITE after the rules
        // SEND_SITE is written before the same-site check and lastSendSite only after it, as the
        // same-site case shows; the over-80 refusal comes later still, so both are filled there.
        const char *last;        // lastSendSite after the rules
        double bigFee;           // when saved
    } const cases[] = {
        {"empty sending site", "", "北京朝阳网点", 50, "超长", "详细：寄件站点不能为空！", "", "", 0},
        {"unlisted sending site", "火星网点", "北京朝阳网点", 50, "超长", "详细：寄件站点不能为空！", "", "", 0},
        {"second-level sending site books under its superior", "浦东川沙网点", "北京朝阳网点", 50, "超长", "",
         "上海浦东网点", "上海浦东网点", 50},
        {"same site both sides after the superior replaced it", "浦东川沙网点", "上海浦东网点", 50, "超长",
         "详细：寄件站点和目的站点不能是同一个站点！", "上海浦东网点", "", 0},
        {"weight 30", "上海浦东网点", "北京朝阳网点", 30, "超长", "详细：重量小于等于30公斤的不允许在这里录入!", "", "", 0},
        {"weight 30.5", "上海浦东网点", "北京朝阳网点", 30.5, "超长", "", "上海浦东网点", "上海浦东网点", 50},
        {"overweight 80", "上海浦东网点", "北京朝阳网点", 80, "超重", "重量输入必须大于80kg", "上海浦东网点", "上海浦东网点", 0},
        {"overweight 80.5", "上海浦东网点", "北京朝阳网点", 80.5, "超重", "", "上海浦东网点", "上海浦东网点", 12.5},
        {"overlength is a flat 50", "北京朝阳网点", "杭州西湖网点", 95, "超长", "", "北京朝阳网点", "北京朝阳网点", 50},
        {"oversize is a flat 50", "北京朝阳网点", "杭州西湖网点", 31, "超体积", "", "北京朝阳网点", "北京朝阳网点", 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cancel drops the previous case's record so post() appends a new one, and clearing
        // calls() lets each case check only its own price calls.
        rec->cancel();
        lastSendSite.clear();
        RecordingPriceService::calls().clear();
        in.typeBoxText = QString::fromUtf8(c.type);
        EXPECT_EQ(post(QString::fromUtf8(c.sendSite), QString::fromUtf8(c.destination), c.weight), QString::fromUtf8(c.refusal));
        EXPECT_EQ(f("SEND_SITE")->asString(), QString::fromUtf8(c.storedSend));
        EXPECT_EQ(lastSendSite, QString::fromUtf8(c.last));
        // An empty refusal string means the record was accepted, and only then are the stored
        // fields checked.
        if (!*c.refusal) {
            EXPECT_DOUBLE_EQ(f("BIG_GOODS_FEE")->asFloat(), c.bigFee);
            EXPECT_EQ(f("Big_Goods_Type")->asString(), QString::fromUtf8(c.type)) << "a record without a type takes the box's";
            EXPECT_TRUE(f("SEND_POUNDAGE")->isNull()) << "no handling charges here";
            EXPECT_TRUE(f("DISPATCH_POUNDAGE")->isNull());
            EXPECT_EQ(f("REGISTER_SITE")->asString(), QStringLiteral("上海转运中心"));
            EXPECT_EQ(f("REGISTER_MAN")->asString(), QStringLiteral("中心录入员"));
            EXPECT_EQ(f("SEND_DATE")->asDateTime(), in.sendDate);
            EXPECT_EQ(f("REGISTER_DATE")->asDateTime(), in.now);
            // The blank address and remark are stored as a single space, not left null.
            EXPECT_EQ(f("ACCEPT_ADDRESS")->asString(), QStringLiteral(" "));
            EXPECT_EQ(f("REMARK")->asString(), QStringLiteral(" "));
        } else if (QString::fromUtf8(c.refusal) != QStringLiteral("重量输入必须大于80kg")) {
            EXPECT_TRUE(RecordingPriceService::calls().isEmpty()) << "no fee before the checks have passed";
        }
    }
}

// With 超重 and a price of 10 every fee is 10 except dispatch, which is 10 less the 12 pieces. The
// destination has no finance center in the directory, and DISPATCH_FINANCE_CENTER takes the site's
// own name instead.
TEST_F(CenterRulesTest, FeesGoThroughThePriceFunctionWithTheCentersArguments)
{
    in.typeBoxText = QStringLiteral("超重");
    RecordingPriceService::result() = 10;
    ASSERT_EQ(post(QStringLiteral("上海浦东网点"), QStringLiteral("杭州西湖网点"), 95.5, 12), QString());
    EXPECT_DOUBLE_EQ(f("CENTER_ACCEPT_FEE")->asFloat(), 10);
    EXPECT_DOUBLE_EQ(f("BIG_GOODS_FEE")->asFloat(), 10);
    EXPECT_DOUBLE_EQ(f("DISPATCH_FEE")->asFloat(), -2) << "a dispatch price of 10 less 12 pieces";
    EXPECT_EQ(f("SEND_FINANCE_CENTER")->asString(), QStringLiteral("上海财务中心"));
    EXPECT_EQ(f("DISPATCH_FINANCE_CENTER")->asString(), QStringLiteral("杭州西湖网点"));

    const auto &calls = RecordingPriceService::calls();
    // Three calls in this order: center fee, big goods fee, dispatch fee, told apart by their
    // third and sixth arguments; all use form 11 and the typed weight.
    ASSERT_EQ(calls.size(), 3);
    const QStringList arg3{QStringLiteral("中心大货费"), QStringLiteral("物品"), QStringLiteral("大货派件费")};
    const QStringList arg6{QStringLiteral("货款"), QStringLiteral("大货费"), QStringLiteral("货款")};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].form, 11);
        EXPECT_EQ(calls[i].args[0].toString(), QStringLiteral("上海浦东网点"));
        EXPECT_EQ(calls[i].args[1].toString(), QStringLiteral("杭州西湖网点"));
        EXPECT_EQ(calls[i].args[2].toString(), arg3[i]);
        EXPECT_DOUBLE_EQ(calls[i].args[3].toDouble(), 95.5);
        EXPECT_EQ(calls[i].args[5].toString(), arg6[i]);
        EXPECT_EQ(calls[i].args[8].toString(), QStringLiteral("1"));
    }

    rec->cancel();
    RecordingPriceService::result() = 0;
    ASSERT_EQ(post(QStringLiteral("上海浦东网点"), QStringLiteral("杭州西湖网点"), 95.5, 12), QString());
    // With a price of 0 the pieces are not taken off, so the fee is 0 rather than -12.
    EXPECT_DOUBLE_EQ(f("DISPATCH_FEE")->asFloat(), 0) << "a price of 0 stays 0";
}

// lessPieces subtracts the pieces only from a positive price: 30 and 4 give 26, 0.5 and 1 give
// -0.5 since 0.5 is positive, while 0 and -3 come back unchanged.
TEST_F(CenterRulesTest, DispatchFeeLessThePiecesOnlyWhenPositive)
{
    const struct {
        double price;
        int pieces;
        double fee;
    } cases[] = {{10, 12, -2}, {30, 4, 26}, {0, 5, 0}, {-3, 2, -3}, {0.5, 1, -0.5}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(lessPieces(c.price, c.pieces), c.fee) << c.price << " " << c.pieces;
}

TEST_F(CenterRulesTest, RuleErrorAndMissingPriceFunctionAreRefusedWithTheirMessages)
{
    // "8800" has four digits and fails the twelve-digit bill rule; that refusal is an Error and
    // leaves the focus where it was.
    rec->append();
    f("BILL_CODE")->setAsString(QStringLiteral("8800"));
    in.sendSiteText = QStringLiteral("上海浦东网点");
    auto refusal = applyCenterEntryRules(*rec, in, directory, nullptr, &price, lastSendSite);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->text, QStringLiteral("单号规则错误！"));
    EXPECT_EQ(refusal->severity, kv::EntrySeverity::Error);
    EXPECT_EQ(refusal->focus, EntryFocus::None) << "the focus is not moved";

    rec->cancel();
    // Without a price function the record is refused with its own message, and CENTER_ACCEPT_FEE
    // stays null.
    EXPECT_EQ(post(QStringLiteral("上海浦东网点"), QStringLiteral("北京朝阳网点"), 50, 1, nullptr, false),
              QStringLiteral("详细：没有可用的计价函数，无法计算运费！"));
    EXPECT_TRUE(f("CENTER_ACCEPT_FEE")->isNull());
}

// Posting and then editing makes the record an existing one, and newRecord false tells the rules
// so. Its own type 超长 wins over the box's 超重, so weight 50 passes the check that 超重 would apply,
// the fee is the flat 50, and its send date is kept.
TEST_F(CenterRulesTest, AStagedRecordKeepsItsOwnDateTypeAndSendingSite)
{
    rec->append();
    f("SEND_DATE")->setAsDateTime(QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
    f("Big_Goods_Type")->setAsString(QStringLiteral("超长"));
    rec->post();
    rec->edit();
    in.newRecord = false;
    in.typeBoxText = QStringLiteral("超重"); // would demand more than 80 kg
    ASSERT_EQ(post(QStringLiteral("北京朝阳网点"), QStringLiteral("杭州西湖网点"), 50), QString());
    EXPECT_EQ(f("SEND_DATE")->asDateTime(), QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
    EXPECT_EQ(f("Big_Goods_Type")->asString(), QStringLiteral("超长"));
    EXPECT_DOUBLE_EQ(f("BIG_GOODS_FEE")->asFloat(), 50);
    EXPECT_EQ(f("SEND_SITE")->asString(), QStringLiteral("北京朝阳网点"));
}

// Sets up an in-memory server from the schema file with one signature of this waybill at 浦东川沙网点.
TEST_F(CenterRulesTest, ASignedForWaybillIsFlaggedAndDeliveredFromTheSigningSite)
{
    // Online, with the signature already fetched for the run.
    SqliteServer server(QStringLiteral(":memory:"));
    server.executeScriptFile(QStringLiteral(KV_SOURCE_DIR "/host/schema/server_schema.sql"));
    server.execute(QStringLiteral("insert into TAB_SIGN (BILL_CODE, SIGN_DATE, RECORD_SITE) values "
                                  "('880000000101', '2024-05-19 16:00:00', '浦东川沙网点')"));
    ClientDataSet signCheck;
    signCheck.setRemoteServer(&server);
    SignedForLookup signs(signCheck);
    // The signature is fetched before the rules run, and offline is switched to connected so the
    // lookup is consulted.
    signs.prefetch({QStringLiteral("880000000101")});
    in.offline = QString(kOfflineConnected);
    rec->append();
    f("BILL_CODE")->setAsString(QStringLiteral("880000000101"));
    f("WEIGHT")->setAsFloat(50);
    f("PIECE_NUMBER")->setAsInteger(1);
    f("DISPATCH_UNDERLING_SITE")->setAsString(QStringLiteral("杭州西湖网点"));
    in.sendSiteText = QStringLiteral("北京朝阳网点");
    // A null return means accepted. The record gets the posting mark 1, its delivering site
    // becomes the signing site, and its dispatch site becomes that site's superior from the
    // directory.
    ASSERT_FALSE(applyCenterEntryRules(*rec, in, directory, &signs, &price, lastSendSite));
    EXPECT_EQ(f("BL_RECORD_AUDITOR")->asInteger(), 1);
    EXPECT_EQ(f("DISPATCH_UNDERLING_SITE")->asString(), QStringLiteral("浦东川沙网点"));
    EXPECT_EQ(f("DISPATCH_SITE")->asString(), QStringLiteral("上海浦东网点"));
}

// Only a record being inserted can be blank: the preset sending site, the type and a single-space
// address don't count, while a weight does. A record posted and edited again is not blank even
// with no fields set.
TEST_F(CenterRulesTest, ABlankNewRecordHoldsNothingButItsPresetSendingSite)
{
    rec->append();
    f("SEND_SITE")->setAsString(QStringLiteral("上海浦东网点"));
    f("Big_Goods_Type")->setAsString(QStringLiteral("超长"));
    EXPECT_TRUE(isBlankNewRecord(*rec));
    f("ACCEPT_ADDRESS")->setAsString(QStringLiteral(" "));
    EXPECT_TRUE(isBlankNewRecord(*rec)) << "blanks are nothing";
    f("WEIGHT")->setAsFloat(31);
    EXPECT_FALSE(isBlankNewRecord(*rec));
    rec->cancel();
    rec->append();
    rec->post();
    rec->edit();
    EXPECT_FALSE(isBlankNewRecord(*rec)) << "only a record being inserted";
}

// ---------------------------------------------------------------- staging statements

TEST(CenterStagingStatements, NotNullColumnsAreAddedAsNullableOthersAsWritten)
{
    using CenterEntryStaging::runnableStatement;
    // A trailing not null, in any case and spacing, becomes NULL and trailing spaces are dropped;
    // statements already NULL, without a constraint, or with a default after not null are left as
    // written.
    EXPECT_EQ(runnableStatement(QStringLiteral("ALTER TABLE TAB_BIG_GOODS ADD SEND_SITE  VARCHAR(30) not null")),
              QStringLiteral("ALTER TABLE TAB_BIG_GOODS ADD SEND_SITE  VARCHAR(30) NULL"));
    EXPECT_EQ(runnableStatement(QStringLiteral("ALTER TABLE TAB_BIG_GOODS ADD REMARK  VARCHAR(100) NOT  NULL ")),
              QStringLiteral("ALTER TABLE TAB_BIG_GOODS ADD REMARK  VARCHAR(100) NULL"));
    for (const char *same : {"ALTER TABLE TAB_BIG_GOODS ADD BL_RECORD_AUDITOR  Decimal(1) NULL",
                             "ALTER TABLE TAB_BIG_GOODS ADD SAVE_DATE  DateTime",
                             "ALTER TABLE TAB_BIG_GOODS ADD X VARCHAR(3) not null default 'a'"})
        EXPECT_EQ(runnableStatement(QString::fromLatin1(same)), QString::fromLatin1(same));
    // Fifteen migrations, and none of them adds BILL_CODE_SUB.
    EXPECT_EQ(CenterEntryStaging::migrations().size(), 15);
    for (const auto &m : CenterEntryStaging::migrations())
        EXPECT_STRNE(m.column, "BILL_CODE_SUB");
}

// ---------------------------------------------------------------- upload pieces

TEST(CenterUploadPieces, FirstScanQueryNamesTheOneCenterAndQuotesEveryNumber)
{
    // Each code is quoted with its apostrophe doubled, and the list appears twice, once per scan
    // table, each time with the center's scan_site; the other scan site 嘉兴中转站 never appears.
    const QString sql = CenterEntryUpload::firstScanQuery({QStringLiteral("880000000001"), QStringLiteral("88'00")});
    EXPECT_EQ(sql.count(QStringLiteral("in ('880000000001','88''00')")), 2);
    EXPECT_EQ(sql.count(QStringLiteral("a.scan_site='上海分拨中心'")), 2);
    EXPECT_FALSE(sql.contains(QStringLiteral("嘉兴中转站")));
    EXPECT_TRUE(sql.contains(QStringLiteral("/*+index(a,TAB_SCAN_COME_I)*/")));
    EXPECT_TRUE(sql.contains(QStringLiteral("/*+index(a,TAB_SCAN_SEND_I)*/")));
}

TEST(CenterUploadPieces, OnlyTheSignedForMarkerHoldsARecordBack)
{
    // What the center's upload runs with: the markers its copy holds back, the addresses its
    // re-check empties, and the window's own test before it posts a record again.
    const BigGoodsUpload::Profile profile = BigGoodsUpload::centerProfile();
    const QString signedFor = QString::fromUtf8(EntryMarkers::kSignedFor);
    const QString cutOff = QString::fromUtf8(EntryMarkers::kCutOff);
    const struct {
        QString address;
        bool heldBack;
        bool cleared;
    } cases[] = {
        {signedFor, true, false},
        {cutOff, false, true},
        {signedFor + cutOff, false, true},
        {QStringLiteral("浦东大道1号"), false, false},
        {QStringLiteral(" "), false, false},
    };
    // Only the signed-for marker alone holds a record back; the cut-off marker, alone or after the
    // signed-for one, is emptied by the re-check instead, and ordinary or single-space addresses
    // are neither.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(profile.markers.contains(c.address), c.heldBack);
        EXPECT_EQ(profile.clearedByRecheck.contains(c.address), c.cleared);
        EXPECT_EQ(CenterEntryUpload::heldBack(c.address), c.heldBack);
    }
    EXPECT_EQ(profile.markers, QStringList{signedFor}) << "no other address holds a record back";
}

TEST(CenterUploadPieces, MessageEndsWithAPeriodUnlessAFailedApplyLeftRecordsPending)
{
    // Six staged, five saved, one failed: the text ends with a period and nothing goes to the
    // problems text.
    BigGoodsUpload::Outcome normal;
    normal.staged = 6, normal.copied = 5, normal.saved = 5, normal.failed = 1;
    EXPECT_EQ(CenterEntryUpload::resultText(normal), QStringLiteral("详细：保存成功 5,保存失败1条."));
    EXPECT_TRUE(CenterEntryUpload::problemsText(normal).isEmpty());

    BigGoodsUpload::Outcome failed;
    // When the apply failed with records still counted as failed, the period is dropped and the
    // apply error shows in the problems text.
    failed.staged = 3, failed.copied = 3, failed.saved = 0, failed.failed = 3, failed.applyFailed = true;
    failed.applyError = QStringLiteral("Socket error: connection lost");
    EXPECT_EQ(CenterEntryUpload::resultText(failed), QStringLiteral("详细：保存成功 0,保存失败3条"));
    EXPECT_TRUE(CenterEntryUpload::problemsText(failed).contains(failed.applyError));

    // The same failed apply with nothing left failed gets the period back.
    BigGoodsUpload::Outcome nothingPending = failed;
    nothingPending.saved = 3, nothingPending.failed = 0;
    EXPECT_EQ(CenterEntryUpload::resultText(nothingPending), QStringLiteral("详细：保存成功 3,保存失败0条."));

    // Each refusal is listed as code, full-width colon, reason, after the same prefix as the other
    // messages.
    BigGoodsUpload::Outcome refused = normal;
    refused.refused = {QStringLiteral("880000000001")};
    refused.refusals = {{QStringLiteral("880000000001"), QStringLiteral("UNIQUE constraint failed")}};
    const QString problems = CenterEntryUpload::problemsText(refused);
    EXPECT_TRUE(problems.startsWith(QStringLiteral("详细：")));
    EXPECT_TRUE(problems.contains(QStringLiteral("880000000001：UNIQUE constraint failed")));
}
