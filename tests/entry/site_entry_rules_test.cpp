// The site entry window's before-save rules (BigGoodsRules): first as plain functions over a
// one-record dataset, then as the window applies them when the clerk's record is posted.
#include <gtest/gtest.h>
#include <string_view>
#include <vector>

#include "SiteEntryFixture.h"
#include "data/ClientDataSet.h"
#include "entry/BigGoodsRules.h"
#include "hostapi/HostInterface.h"
#include "module/PriceFunction.h"
#include "server/SqliteServer.h"
#include "support/QtPrinters.h"
#include "support/TestHost.h"

using namespace kv;
using kvtest::RecordingPriceService;

namespace {

const FieldDefs &bigGoodsFields()
{
    // Built once on the first call and returned by reference, so every test creates its record
    // from the same field list; the third value is the string length.
    static const FieldDefs defs{
        {QStringLiteral("BILL_CODE"), FieldType::String, 20},
        {QStringLiteral("SEND_DATE"), FieldType::DateTime},
        {QStringLiteral("WEIGHT"), FieldType::Float},
        {QStringLiteral("PIECE_NUMBER"), FieldType::Integer},
        {QStringLiteral("ACCEPT_ADDRESS"), FieldType::String, 100},
        {QStringLiteral("DISPATCH_SITE"), FieldType::String, 30},
        {QStringLiteral("SEND_SITE"), FieldType::String, 30},
        {QStringLiteral("REGISTER_MAN"), FieldType::String, 30},
        {QStringLiteral("SEND_FINANCE_CENTER"), FieldType::String, 30},
        {QStringLiteral("DISPATCH_FINANCE_CENTER"), FieldType::String, 30},
        {QStringLiteral("DISPATCH_UNDERLING_SITE"), FieldType::String, 30},
        {QStringLiteral("DISPATCH_FEE"), FieldType::Float},
        {QStringLiteral("BIG_GOODS_FEE"), FieldType::Float},
        {QStringLiteral("SAVE_DATE"), FieldType::DateTime},
        {QStringLiteral("REGISTER_DATE"), FieldType::DateTime},
        {QStringLiteral("REGISTER_SITE"), FieldType::String, 30},
        {QStringLiteral("REMARK"), FieldType::String, 100},
        {QStringLiteral("DISPATCH_POUNDAGE"), FieldType::Float},
        {QStringLiteral("SEND_POUNDAGE"), FieldType::Float},
        {QStringLiteral("CENTER_ACCEPT_FEE"), FieldType::Float},
        {QStringLiteral("BILL_CODE_SUB"), FieldType::Memo},
        {QStringLiteral("BL_RECORD_AUDITOR"), FieldType::Decimal},
        {QStringLiteral("Big_Goods_Type"), FieldType::String, 10},
    };
    return defs;
}

// Name, code, type, superior site, finance center.
const QList<QStringList> kSites{
    {"上海浦东网点", "021001", "一级网点", "", "上海财务中心"},
    {"北京朝阳网点", "010001", "一级网点", "", "北京财务中心"},
    {"浦东川沙网点", "021101", "二级网点", "上海浦东网点", "上海财务中心"},
    {"朝阳双桥网点", "010101", "二级网点", "北京朝阳网点", "北京财务中心"},
    {"杭州西湖网点", "057101", "一级网点", "", ""},
};

// The before-save rules over a one-record dataset, with the site directory of kSites, a
// tab_sign table on an embedded server and the recording price service.
class SiteEntryRulesTest : public ::testing::Test {
public: // the case table's changes reach the record and the inputs
    // The one dataset the rules read and write; typeRecord appends its row and the rules fill the
    // derived fields in place.
    ClientDataSet record;
    // Holds the rows of kSites, posted in SetUp before the site directory is built over it.
    ClientDataSet siteList;
    // Embedded server holding the TAB_SIGN table that the signed-for lookup queries.
    SqliteServer server;
    ClientDataSet signCheck;
    // Built after signCheck gets its server, so the lookup has something to query.
    std::unique_ptr<SignedForLookup> signs;
    std::unique_ptr<SiteDirectory> sites;
    // Priced through the recording service, so tests can check both the result and the arguments
    // of each call.
    PriceFunction price{RecordingPriceService::table()};
    // Inputs the cases change; reset from base before each case so no change carries into the
    // next.
    EntryInputs in;
    EntryInputs base; // the inputs of a record that passes

    // The price service's state is shared by all tests, so each test resets it and fixes its
    // answer at 12.5, the value the fee expectations are written against.
    void SetUp() override
    {
        RecordingPriceService::reset();
        RecordingPriceService::result() = 12.5;
        siteList.createDataSet({{QStringLiteral("SITE_NAME"), FieldType::String, 30},
                                {QStringLiteral("SITE_CODE"), FieldType::String, 10},
                                {QStringLiteral("type"), FieldType::String, 20},
                                {QStringLiteral("SUPERIOR_SITE"), FieldType::String, 30},
                                {QStringLiteral("SUPERIOR_FINANCE_CENTER"), FieldType::String, 30}});
        // Columns are filled by position, so each kSites row must keep the column order of
        // siteList. Empty entries are skipped and the field stays null: the sites without a
        // superior, and 杭州西湖网点 with no finance center, which the rules then use as its own finance
        // center.
        for (const QStringList &s : kSites) {
            siteList.append();
            for (int i = 0; i < s.size(); ++i)
                if (!s[i].isEmpty())
                    siteList.field(i)->setAsString(s[i]);
            siteList.post();
        }
        sites = std::make_unique<SiteDirectory>(siteList);
        // One signed-for waybill, 880000000009, recorded at the second-level site 朝阳双桥网点; the
        // signed-for test types this number.
        server.executeScript(QStringLiteral(
            "create table TAB_SIGN (BILL_CODE varchar(20), SIGN_DATE timestamp, RECORD_SITE varchar(30));"
            "insert into TAB_SIGN values ('880000000009', '2024-05-19 16:00:00', '朝阳双桥网点')"));
        signCheck.setRemoteServer(&server);
        signs = std::make_unique<SignedForLookup>(signCheck);
        // Created with no row; each test or case appends one through typeRecord.
        record.createDataSet(bigGoodsFields());

        // Together these describe a record that passes: a first-level login site that is both site
        // and owner site, a twelve-digit bill rule, one piece and the overlength type.
        in.caption = QStringLiteral("大货录单");
        in.offline = QString::fromLatin1(kOfflineConnected);
        in.billRule = QStringLiteral("^[0-9]{12}$");
        in.loginSiteType = QStringLiteral("一级网点");
        in.site = in.ownerSite = QStringLiteral("上海浦东网点");
        in.employeeName = QStringLiteral("测试员");
        in.piecesText = QStringLiteral("1");
        in.typeBoxText = QStringLiteral("超长");
        // The clock is five seconds after the send date, so a test can tell REGISTER_DATE (from
        // now) from SEND_DATE (from sendDate).
        in.sendDate = QDateTime(QDate(2024, 5, 20), QTime(10, 30));
        in.now = QDateTime(QDate(2024, 5, 20), QTime(10, 30, 5));
        base = in;
    }

    // Looks a field up by name; the names used in this file all appear in bigGoodsFields.
    Field *f(const char *name) const { return record.fieldByName(QString::fromLatin1(name)); }

    // A new record as the clerk leaves it before saving: number, weight, pieces, delivering site.
    void typeRecord(const QString &code, double weight, int pieces, const QString &site)
    {
        // Starts a new row, leaving the dataset in insert; a caller that types a second record
        // must first post or cancel the previous one.
        record.append();
        f("BILL_CODE")->setAsString(code);
        f("WEIGHT")->setAsFloat(weight);
        f("PIECE_NUMBER")->setAsInteger(pieces);
        f("DISPATCH_UNDERLING_SITE")->setAsString(site);
        // Keeps the pieces box in step with PIECE_NUMBER, and clears the sub-number box, so the
        // record passes the pieces rules unless a case changes them.
        in.piecesText = QString::number(pieces);
        in.memoText.clear();
    }

    // Passes the lookup and the price function by pointer; with no price function the rules throw,
    // as a later test checks.
    std::optional<EntryRefusal> apply() { return applySiteEntryRules(record, in, *sites, signs.get(), &price); }
};

struct RefusalCase {
    const char *name;
    // Run after typeRecord, so it changes a record that would otherwise pass.
    std::function<void(SiteEntryRulesTest &)> change; // applied to a record that passes
    // Checked by its first character, so an empty literal means no refusal is expected.
    const char *message;                               // empty: the record passes
    EntrySeverity severity;
    EntryFocus focus;
    // Only compared for warnings and information; an error carries no caption here.
    const char *caption = "大货录单";
};

// The refusals in the order the rules check them, each as a change to a record that passes.
std::vector<RefusalCase> refusalCases()
{
    using S = EntrySeverity;
    using F = EntryFocus;
    // Each helper returns a change that captures its argument by value, so the table can be built
    // once and its cases run in any order.
    const auto weight = [](double w) { return [w](SiteEntryRulesTest &t) { t.f("WEIGHT")->setAsFloat(w); }; };
    const auto site = [](const char *s) {
        return [s](SiteEntryRulesTest &t) { t.f("DISPATCH_UNDERLING_SITE")->setAsString(QString::fromUtf8(s)); };
    };
    // Sets both boxes and writes PIECE_NUMBER only when the box text parses as an integer after
    // trimming. For "3件" or "  " the field keeps the 1 from typeRecord, so the refusal must come
    // from the box text.
    const auto pieces = [](const char *text, const char *memo) {
        return [text, memo](SiteEntryRulesTest &t) {
            t.in.piecesText = QString::fromUtf8(text);
            t.in.memoText = QString::fromUtf8(memo);
            bool ok = false;
            const int n = QString::fromUtf8(text).trimmed().toInt(&ok);
            if (ok)
                t.f("PIECE_NUMBER")->setAsInteger(n);
        };
    };
    // Worked bounds: 30 kg is refused and 30.01 passes; overweight needs more than 80, so 80 is
    // refused and 80.5 passes. The allowed sub-numbers are pieces minus one: 3 pieces with one
    // sub-number leaves 1 missing, with three is more than 2, blank lines and edge spaces do not
    // count, and 0 pieces gives the limit -1. The dispatch site is checked before the sending
    // site.
    return {
        {"a record that passes", [](SiteEntryRulesTest &) {}, "", S::Warning, F::None},
        {"weight 30", weight(30), "详细：重量小于等于30公斤的不允许在这里录入!", S::Warning, F::Weight},
        {"weight 30.01", weight(30.01), "", S::Warning, F::None},
        {"no weight", [](SiteEntryRulesTest &t) { t.f("WEIGHT")->clear(); }, "详细：重量必须填写!", S::Warning, F::Weight},
        {"overweight 80", [](SiteEntryRulesTest &t) { t.f("WEIGHT")->setAsFloat(80); t.in.typeBoxText = QStringLiteral("超重"); },
         "重量输入必须大于80kg", S::Information, F::Weight, "提示!"},
        {"overweight 80.5", [](SiteEntryRulesTest &t) { t.f("WEIGHT")->setAsFloat(80.5); t.in.typeBoxText = QStringLiteral("超重"); },
         "", S::Warning, F::None},
        {"pieces 3, one sub-number", pieces("3", "A1"), "详细：还有1个子单号没有输入，请输入完毕！", S::Information, F::Memo},
        {"pieces 3, three sub-numbers", pieces("3", "A1\nA2\nA3"), "详细：输入的子单号总数量大于2个，请删除多余的子单号！",
         S::Information, F::Memo},
        {"pieces 3, two sub-numbers within blank lines", pieces("3", "\n A1\nA2 \n\n"), "", S::Warning, F::None},
        {"pieces box blank", pieces("  ", ""), "'  ' 不是有效的整数", S::Error, F::Pieces},
        {"pieces box not a number", pieces("3件", ""), "'3件' 不是有效的整数", S::Error, F::Pieces},
        {"no pieces at all", [](SiteEntryRulesTest &t) { t.in.piecesText.clear(); t.f("PIECE_NUMBER")->clear(); },
         "详细：件数必须填写!", S::Warning, F::Pieces},
        {"pieces 0, the box left empty", [](SiteEntryRulesTest &t) { t.in.piecesText.clear(); t.f("PIECE_NUMBER")->setAsInteger(0); },
         "详细：件数必须填写!", S::Warning, F::Pieces},
        {"pieces 0 in the box", pieces("0", ""), "详细：输入的子单号总数量大于-1个，请删除多余的子单号！", S::Information, F::Memo},
        {"no delivering site", site(""), "详细：目的网点不能为空!", S::Warning, F::DeliverySite},
        {"blank delivering site", site("  "), "详细：目的网点不能为空!", S::Warning, F::DeliverySite},
        {"unknown delivering site", site("火星网点"), "详细：必须填目的站点", S::Warning, F::DeliverySite},
        {"unknown delivering site, grid focused",
         [](SiteEntryRulesTest &t) { t.f("DISPATCH_UNDERLING_SITE")->setAsString(QStringLiteral("火星网点")); t.in.gridHasFocus = true; },
         "详细：必须填目的站点", S::Warning, F::GridDispatchSite},
        {"no sending site", [](SiteEntryRulesTest &t) { t.in.site.clear(); }, "详细：寄件站点不能为空！", S::Warning, F::BillCode},
        {"no sending site, grid focused", [](SiteEntryRulesTest &t) { t.in.site.clear(); t.in.gridHasFocus = true; },
         "详细：寄件站点不能为空！", S::Warning, F::GridBillCode},
        {"neither site: the dispatch site is checked first",
         [](SiteEntryRulesTest &t) { t.in.site.clear(); t.f("DISPATCH_UNDERLING_SITE")->setAsString(QStringLiteral("火星网点")); },
         "详细：必须填目的站点", S::Warning, F::DeliverySite},
        {"the sending site itself", site("上海浦东网点"), "详细：寄件站点和目的站点不能是同一个站点！", S::Warning, F::DeliverySite},
        {"a second-level site under the sender", site("浦东川沙网点"), "详细：寄件站点和目的站点不能是同一个站点！", S::Warning,
         F::DeliverySite},
        {"a sending site missing from the list", [](SiteEntryRulesTest &t) { t.in.site = QStringLiteral("新开网点"); },
         "详细：寄件财务中心不能为空,请检查站点表中本站点是否维护财务中心", S::Warning, F::DeliverySite},
        {"a kept dispatch site missing from the list",
         [](SiteEntryRulesTest &t) {
             // With DISPATCH_SITE already filled, this site absent from kSites gets the dispatch
             // finance-center refusal, not the unknown-site refusal that 火星网点 alone gets.
             t.f("DISPATCH_SITE")->setAsString(QStringLiteral("已撤销网点"));
             t.f("DISPATCH_UNDERLING_SITE")->setAsString(QStringLiteral("已撤销网点"));
         },
         "详细：派件财务中心不能为空,请检查站点表中本站点是否维护财务中心", S::Warning, F::DeliverySite},
        {"waybill number against the rule", [](SiteEntryRulesTest &t) { t.f("BILL_CODE")->setAsString(QStringLiteral("88000000011")); },
         "单号规则错误！", S::Error, F::BillCode},
    };
}

// Looks a rule case up by name so the window tests reuse its message, severity and caption;
// returns nullptr for an unknown name.
const RefusalCase *refusalCase(const char *name)
{
    // Static, so the returned pointers stay valid for the rest of the run.
    static const std::vector<RefusalCase> cases = refusalCases();
    for (const RefusalCase &c : cases)
        if (std::string_view(c.name) == name)
            return &c;
    return nullptr;
}

} // namespace

// Each case starts from base and one passing record, then applies its change, so a refusal is owed
// to that change alone.
TEST_F(SiteEntryRulesTest, RefusesInTheDocumentedOrderWithItsMessagesSeverityAndFocus)
{
    for (const RefusalCase &c : refusalCases()) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's row, refused or passed, which is still in insert; nothing is
        // ever posted here.
        record.cancel();
        in = base;
        // 50 kg, one piece, sent to a first-level site other than the sender: the record every
        // case changes.
        typeRecord(QStringLiteral("880000000101"), 50, 1, QStringLiteral("北京朝阳网点"));
        c.change(*this);
        const std::optional<EntryRefusal> refusal = apply();
        if (!*c.message) {
            // The streamed text is only built when the expectation fails, that is when refusal
            // holds a value, so the dereference has something to read.
            EXPECT_FALSE(refusal) << "refused with " << refusal->text.toStdString();
            continue;
        }
        ASSERT_TRUE(refusal) << "expected " << c.message;
        EXPECT_EQ(refusal->text, QString::fromUtf8(c.message));
        EXPECT_EQ(refusal->severity, c.severity);
        EXPECT_EQ(refusal->focus, c.focus);
        // An error goes to the standard error display with no caption of the rule, so the caption
        // is compared only for the other severities.
        if (c.severity != EntrySeverity::Error) {
            EXPECT_EQ(refusal->caption, QString::fromUtf8(c.caption));
        }
    }
}

// The destination 朝阳双桥网点 is second level, so DISPATCH_SITE becomes its superior 北京朝阳网点 and the
// finance center that site's 北京财务中心; poundages come out 0 and REMARK and ACCEPT_ADDRESS a single
// space.
TEST_F(SiteEntryRulesTest, DerivedSitesFeesAndRegistrationOfASavedRecord)
{
    typeRecord(QStringLiteral("880000000201"), 95.5, 3, QStringLiteral("朝阳双桥网点"));
    // Three pieces allow two sub-numbers; the trailing newline is dropped and the trimmed text
    // written back into the inputs.
    in.memoText = QStringLiteral("S1\nS2\n");
    in.typeBoxText = QStringLiteral("超重");
    const auto refusal = apply();
    ASSERT_FALSE(refusal) << refusal->text.toStdString();
    EXPECT_EQ(in.memoText, QStringLiteral("S1\nS2")) << "the box's text is given back trimmed";
    EXPECT_EQ(f("SEND_SITE")->asString(), QStringLiteral("上海浦东网点"));
    EXPECT_EQ(f("DISPATCH_SITE")->asString(), QStringLiteral("北京朝阳网点")) << "a second-level site settles under its superior";
    EXPECT_EQ(f("DISPATCH_UNDERLING_SITE")->asString(), QStringLiteral("朝阳双桥网点"));
    EXPECT_EQ(f("SEND_FINANCE_CENTER")->asString(), QStringLiteral("上海财务中心"));
    EXPECT_EQ(f("DISPATCH_FINANCE_CENTER")->asString(), QStringLiteral("北京财务中心"));
    EXPECT_DOUBLE_EQ(f("SEND_POUNDAGE")->asFloat(), 0.0);
    EXPECT_DOUBLE_EQ(f("DISPATCH_POUNDAGE")->asFloat(), 0.0);
    EXPECT_EQ(f("REMARK")->asString(), QStringLiteral(" "));
    EXPECT_EQ(f("ACCEPT_ADDRESS")->asString(), QStringLiteral(" "));
    EXPECT_EQ(f("REGISTER_MAN")->asString(), QStringLiteral("测试员"));
    EXPECT_EQ(f("REGISTER_SITE")->asString(), QStringLiteral("上海浦东网点"));
    EXPECT_EQ(f("REGISTER_DATE")->asDateTime(), in.now);
    EXPECT_EQ(f("SEND_DATE")->asDateTime(), in.sendDate);

    // A destination site without a finance center of its own is its own finance center.
    record.post();
    in.typeBoxText = QStringLiteral("超长");
    // 杭州西湖网点 has no finance center in kSites, so its own name is stored as
    // DISPATCH_FINANCE_CENTER.
    typeRecord(QStringLiteral("880000000202"), 50, 1, QStringLiteral("杭州西湖网点"));
    ASSERT_FALSE(apply());
    EXPECT_EQ(f("DISPATCH_FINANCE_CENTER")->asString(), QStringLiteral("杭州西湖网点"));

    // A second-level login site sends under the site it belongs to.
    record.post();
    // The owner site here is not the superior listed in kSites, which shows SEND_SITE comes from
    // ownerSite while REGISTER_SITE keeps the login site.
    in.loginSiteType = QStringLiteral("二级网点");
    in.site = QStringLiteral("浦东川沙网点");
    in.ownerSite = QStringLiteral("北京朝阳网点");
    typeRecord(QStringLiteral("880000000203"), 50, 1, QStringLiteral("杭州西湖网点"));
    ASSERT_FALSE(apply());
    EXPECT_EQ(f("SEND_SITE")->asString(), QStringLiteral("北京朝阳网点"));
    EXPECT_EQ(f("REGISTER_SITE")->asString(), QStringLiteral("浦东川沙网点"));
}

TEST_F(SiteEntryRulesTest, FeesByTypeAndWeightThroughThePriceFunction)
{
    // One row per type and weight: the overweight type takes the price result as BIG_GOODS_FEE
    // after two price calls, any other type, including an empty or unknown one, a flat 50 after
    // one call; CENTER_ACCEPT_FEE is always the price result.
    struct FeeCase {
        const char *name;
        const char *recordType; // the record's own type, empty when it has none
        const char *boxType;
        double weight;
        double fee;             // expected BIG_GOODS_FEE; the price result is 12.5
        // In call order: the first is always 中心大货费, the second 大货费 only for the overweight type.
        QStringList feeNames;   // the price calls, by fee name
        const char *storedType;
    };
    // The record's own type wins: 超长 at 50 kg with the box at 超重 passes at a flat 50, whereas 超重
    // at 81 kg is priced at 12.5 even with the box at 超长.
    const FeeCase cases[] = {
        {"overweight over 80 kg", "", "超重", 95.5, 12.5, {"中心大货费", "大货费"}, "超重"},
        {"overlength is a flat 50", "", "超长", 40, 50, {"中心大货费"}, "超长"},
        {"oversize is a flat 50", "", "超体积", 40, 50, {"中心大货费"}, "超体积"},
        {"a typed unknown type is a flat 50", "", "其他", 40, 50, {"中心大货费"}, "其他"},
        {"an empty box leaves the type empty", "", "", 40, 50, {"中心大货费"}, ""},
        {"the record's own type wins over the box", "超长", "超重", 50, 50, {"中心大货费"}, "超长"},
        {"an overweight record priced by its own type", "超重", "超长", 81, 12.5, {"中心大货费", "大货费"}, "超重"},
    };
    for (const FeeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the row and the recorded calls, so each case counts only its own price calls.
        record.cancel();
        RecordingPriceService::calls().clear();
        typeRecord(QStringLiteral("880000000301"), c.weight, 1, QStringLiteral("北京朝阳网点"));
        // Left null when the case has no type of its own, so the box type is the one used.
        if (*c.recordType)
            f("Big_Goods_Type")->setAsString(QString::fromUtf8(c.recordType));
        in.typeBoxText = QString::fromUtf8(c.boxType);
        ASSERT_FALSE(apply());
        EXPECT_DOUBLE_EQ(f("BIG_GOODS_FEE")->asFloat(), c.fee);
        EXPECT_DOUBLE_EQ(f("CENTER_ACCEPT_FEE")->asFloat(), 12.5);
        EXPECT_EQ(f("Big_Goods_Type")->asString(), QString::fromUtf8(c.storedType));
        const auto &calls = RecordingPriceService::calls();
        ASSERT_EQ(calls.size(), c.feeNames.size());
        // Each call uses the eleven-argument form with the sending site, dispatch site, a fixed
        // goods text and the weight first, and the fee name sixth.
        for (int i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].form, 11);
            EXPECT_EQ(calls[i].args[0].toString(), QStringLiteral("上海浦东网点"));
            EXPECT_EQ(calls[i].args[1].toString(), QStringLiteral("北京朝阳网点"));
            EXPECT_EQ(calls[i].args[2].toString(), QStringLiteral("物品"));
            EXPECT_DOUBLE_EQ(calls[i].args[3].toDouble(), c.weight);
            EXPECT_EQ(calls[i].args[5].toString(), c.feeNames[i]);
        }
    }
}

TEST_F(SiteEntryRulesTest, NoPriceCallForARefusedRecordAndNoPriceFunctionIsAnError)
{
    // 20 kg is refused by the weight rule, which comes before any pricing, so no price call is
    // recorded.
    typeRecord(QStringLiteral("880000000401"), 20, 1, QStringLiteral("北京朝阳网点"));
    ASSERT_TRUE(apply());
    EXPECT_TRUE(RecordingPriceService::calls().isEmpty());

    f("WEIGHT")->setAsFloat(50);
    // Once the record would pass, a missing price function is an Error thrown, not a refusal
    // returned.
    EXPECT_THROW(applySiteEntryRules(record, in, *sites, signs.get(), nullptr), Error);
}

TEST_F(SiteEntryRulesTest, ASignedForWaybillIsFlaggedAndDeliveredFromTheSigningSiteOnlyOnline)
{
    // Online, TAB_SIGN holds this number, so the record is flagged 1 and delivered from the
    // signing site 朝阳双桥网点 under its superior.
    typeRecord(QStringLiteral("880000000009"), 50, 1, QStringLiteral("杭州西湖网点"));
    ASSERT_FALSE(apply());
    EXPECT_EQ(f("BL_RECORD_AUDITOR")->asInteger(), 1);
    EXPECT_EQ(f("DISPATCH_UNDERLING_SITE")->asString(), QStringLiteral("朝阳双桥网点"));
    EXPECT_EQ(f("DISPATCH_SITE")->asString(), QStringLiteral("北京朝阳网点"));

    // Discards the first row, which was never posted, so the same number can be typed again.
    record.cancel();
    // Disconnected, no lookup is made: the flag stays null and the first-level site typed stays as
    // its own dispatch site.
    in.offline = QString::fromLatin1(kOfflineDisconnected);
    typeRecord(QStringLiteral("880000000009"), 50, 1, QStringLiteral("杭州西湖网点"));
    ASSERT_FALSE(apply());
    EXPECT_TRUE(f("BL_RECORD_AUDITOR")->isNull());
    EXPECT_EQ(f("DISPATCH_SITE")->asString(), QStringLiteral("杭州西湖网点"));
}

// An edited staged record keeps the SEND_DATE it got when first entered, while REGISTER_DATE
// follows the clock of each save.
TEST_F(SiteEntryRulesTest, AStagedRecordKeepsItsSendDateAndNewRecordsTakeTheClock)
{
    typeRecord(QStringLiteral("880000000501"), 50, 1, QStringLiteral("北京朝阳网点"));
    ASSERT_FALSE(apply());
    record.post();
    EXPECT_EQ(f("SEND_DATE")->asDateTime(), in.sendDate);

    // A correction the next day: the goods were sent when they were first entered.
    const QDateTime first = in.sendDate;
    // A day later for both clocks, so a SEND_DATE taken from the inputs would differ from the
    // first one.
    in.sendDate = in.sendDate.addDays(1);
    in.now = in.now.addDays(1);
    record.edit();
    f("WEIGHT")->setAsFloat(55);
    ASSERT_FALSE(apply());
    EXPECT_EQ(f("SEND_DATE")->asDateTime(), first);
    EXPECT_EQ(f("REGISTER_DATE")->asDateTime(), in.now);
}

TEST(SubWaybillNumbers, JoinAndSplitTheStoredList)
{
    // Joining trims each line, drops blank ones and wraps each number in ;, so A1, A2 and A3 give
    // ";A1;A2;A3;" and only blank lines give an empty string.
    EXPECT_EQ(joinSubNumbers(QStringLiteral("A1\n A2 \n\nA3")), QStringLiteral(";A1;A2;A3;"));
    EXPECT_EQ(joinSubNumbers(QStringLiteral(" \n\n")), QString());
    EXPECT_EQ(splitSubNumbers(QStringLiteral(";A1;A2;")), (QStringList{"A1", "A2"}));
    // Splitting keeps only text followed by a ;, so a trailing number without one is dropped.
    EXPECT_EQ(splitSubNumbers(QStringLiteral(";A1;A2")), QStringList{"A1"}) << "text after the last ; is ignored";
    EXPECT_EQ(splitSubNumbers(QString()), QStringList());
    EXPECT_EQ(trimmedMemo(QStringLiteral("\r\n A1\nA2 \n\t")), QStringLiteral("A1\nA2"));
}

TEST_F(SiteEntryRulesTest, AWaybillNumberIsStagedOnce)
{
    // Two staged records, posted and so compared against by the duplicate check.
    for (const char *code : {"880000000601", "880000000602"}) {
        typeRecord(QString::fromLatin1(code), 50, 1, QStringLiteral("北京朝阳网点"));
        record.post();
    }
    // A new record with a staged number is refused, naming the number.
    typeRecord(QStringLiteral("880000000602"), 50, 1, QStringLiteral("北京朝阳网点"));
    // The caption is the one a refusal is shown with; the text names the duplicated number.
    const std::optional<EntryRefusal> twice = refuseStagedTwice(record, QStringLiteral("大货录单"));
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->text, QStringLiteral("详细：运单880000000602已经录入，还没有上传，不能重复录入！"));
    EXPECT_EQ(twice->severity, EntrySeverity::Warning);
    EXPECT_EQ(twice->focus, EntryFocus::BillCode);
    f("BILL_CODE")->setAsString(QStringLiteral("880000000603"));
    // A number not yet staged passes, whatever the caption.
    EXPECT_FALSE(refuseStagedTwice(record, QString()));
    // Drops the unposted third row, so first() lands on a staged record.
    record.cancel();

    // A staged record saved again is not its own duplicate; renumbered onto another, it is.
    record.first();
    record.edit();
    // The record in edit is not counted against its own staged copy, but renumbered to the other
    // staged number it is refused.
    EXPECT_FALSE(refuseStagedTwice(record, QString()));
    f("BILL_CODE")->setAsString(QStringLiteral("880000000602"));
    EXPECT_TRUE(refuseStagedTwice(record, QString()));
}

// ---------------------------------------------------------------- as the window applies them

namespace {

using kvtest::SiteEntryTest;

// A record as the clerk leaves the window's boxes before the post, and the case of the table
// above whose answer it gets.
struct WindowRefusalCase {
    // Must match a name in refusalCases; the expected text, severity and caption come from there.
    const char *rule; // the name of a case of refusalCases()
    // Each case has its own number, since a case that passes is saved and the same number could
    // not be staged again.
    const char *code;
    double weight;
    int pieces;
    const char *site;
    const char *subs;
    const char *type;
    // Empty for the cases that pass, where no focus is checked.
    const char *focus; // objectName of the focused control after a refusal
};

// Only information keeps its own icon; the rest get the warning icon. An error never reaches this,
// as it goes to the error display.
Dialogs::Icon iconOf(EntrySeverity severity)
{
    return severity == EntrySeverity::Information ? Dialogs::Icon::Information : Dialogs::Icon::Warning;
}

} // namespace

// The window shows what the rules answer: a refusal in a message box with the rule's caption
// and an icon for its severity (an error goes to the standard error display), the focus on the
// control to correct, and the refused record stays in edit as typed.
TEST_F(SiteEntryTest, BeforePostRefusesInTheDocumentedOrderWithItsMessagesIconsAndFocus)
{
    // The window is activated so QApplication::focusWidget reports where a refusal put the focus.
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    // Focus names by rule: weight rules focus DBEditEh2, sub-number rules Memo1, delivering-site
    // rules DBLookupComboboxEh1 and the bill rule bill_code.
    const WindowRefusalCase cases[] = {
        {"weight 30", "880000000101", 30, 1, "北京朝阳网点", "", "超长", "DBEditEh2"},
        {"weight 30.01", "880000000102", 30.01, 1, "北京朝阳网点", "", "超长", ""},
        {"no weight", "880000000103", 0, 1, "北京朝阳网点", "", "超长", "DBEditEh2"},
        {"overweight 80", "880000000104", 80, 1, "北京朝阳网点", "", "超重", "DBEditEh2"},
        {"overweight 80.5", "880000000105", 80.5, 1, "北京朝阳网点", "", "超重", ""},
        {"pieces 3, one sub-number", "880000000106", 50, 3, "北京朝阳网点", "A1", "超长", "Memo1"},
        {"pieces 3, three sub-numbers", "880000000107", 50, 3, "北京朝阳网点", "A1\nA2\nA3", "超长", "Memo1"},
        {"pieces 3, two sub-numbers within blank lines", "880000000108", 50, 3, "北京朝阳网点", "\n A1\nA2 \n\n", "超长", ""},
        {"no delivering site", "880000000109", 50, 1, "", "", "超长", "DBLookupComboboxEh1"},
        {"unknown delivering site", "880000000110", 50, 1, "火星网点", "", "超长", "DBLookupComboboxEh1"},
        {"the sending site itself", "880000000111", 50, 1, "上海浦东网点", "", "超长", "DBLookupComboboxEh1"},
        {"a second-level site under the sender", "880000000112", 50, 1, "浦东川沙网点", "", "超长", "DBLookupComboboxEh1"},
        {"waybill number against the rule", "88000000011", 50, 1, "北京朝阳网点", "", "超长", "bill_code"},
    };
    for (const WindowRefusalCase &c : cases) {
        SCOPED_TRACE(c.rule);
        const RefusalCase *rule = refusalCase(c.rule);
        ASSERT_TRUE(rule) << "no such case of the rules";
        const QString message = QString::fromUtf8(rule->message);
        // Drops the record a previous refusal left in edit before typing the next one.
        w->adoInput->cancel();
        // The type box is set before the boxes are filled, as the rules read it on the post.
        w->ComboBox1->setCurrentText(QString::fromUtf8(c.type));
        fill(QString::fromUtf8(c.code), c.weight, c.pieces, QString::fromUtf8(c.site), QString::fromUtf8(c.subs));
        // Returns the text the window showed, or an empty string when it showed nothing.
        const QString shown = post();
        if (message.isEmpty()) {
            EXPECT_EQ(shown, QString());
            EXPECT_FALSE(w->adoInput->isEditing());
            continue;
        }
        if (rule->severity == EntrySeverity::Error) {
            // The error display shows the message with an "error: " prefix and no caption.
            EXPECT_EQ(shown, QStringLiteral("error: ") + message);
        } else {
            EXPECT_EQ(shown, message);
            EXPECT_EQ(host->dialogs->last().icon, iconOf(rule->severity));
            EXPECT_EQ(host->dialogs->last().caption, QString::fromUtf8(rule->caption));
        }
        // A refused record stays in edit with its typed number, so the clerk only corrects the
        // focused box.
        EXPECT_TRUE(w->adoInput->isEditing()) << "a refused record stays in edit";
        EXPECT_EQ(f("BILL_CODE")->asString(), QString::fromUtf8(c.code)) << "what was typed is kept";
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(c.focus));
    }
}

TEST_F(SiteEntryTest, SavedRecordCarriesDerivedSitesFeesAndRegistration)
{
    ASSERT_TRUE(open());
    w->ComboBox1->setCurrentText(QStringLiteral("超重"));
    fill(QStringLiteral("880000000201"), 95.5, 3, QStringLiteral("杭州西湖网点"), QStringLiteral("S1\nS2"));
    // Leaves the memo box through its exit handler before the post, as when the clerk moves on.
    w->Memo1Exit();
    ASSERT_EQ(post(), QString());
    EXPECT_EQ(f("SEND_SITE")->asString(), QStringLiteral("上海浦东网点"));
    EXPECT_EQ(f("DISPATCH_SITE")->asString(), QStringLiteral("杭州西湖网点"));
    EXPECT_EQ(f("SEND_FINANCE_CENTER")->asString(), QStringLiteral("上海财务中心"));
    EXPECT_EQ(f("DISPATCH_FINANCE_CENTER")->asString(), QStringLiteral("杭州西湖网点")) << "a site without a finance center is its own";
    // Stored in joined form: each sub-number followed by ; and with one in front.
    EXPECT_EQ(f("BILL_CODE_SUB")->asString(), QStringLiteral(";S1;S2;"));
    // This fixture's price service answers 12.345, so both fees come from it for the overweight
    // type.
    EXPECT_DOUBLE_EQ(f("CENTER_ACCEPT_FEE")->asFloat(), 12.345);
    EXPECT_DOUBLE_EQ(f("BIG_GOODS_FEE")->asFloat(), 12.345);
    EXPECT_EQ(f("Big_Goods_Type")->asString(), QStringLiteral("超重"));
    EXPECT_EQ(f("REGISTER_MAN")->asString(), QStringLiteral("测试员"));
    EXPECT_EQ(f("REGISTER_SITE")->asString(), QStringLiteral("上海浦东网点"));
    EXPECT_EQ(f("REMARK")->asString(), QStringLiteral(" "));
    EXPECT_EQ(f("ACCEPT_ADDRESS")->asString(), QStringLiteral(" "));
    EXPECT_TRUE(f("REGISTER_DATE")->asDateTime().isValid());

    // Both fees went through the eleven-argument form in the documented positions.
    const auto &calls = RecordingPriceService::calls();
    ASSERT_EQ(calls.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(calls[i].form, 11);
        EXPECT_EQ(calls[i].args[0].toString(), QStringLiteral("上海浦东网点"));
        EXPECT_EQ(calls[i].args[1].toString(), QStringLiteral("杭州西湖网点"));
        EXPECT_EQ(calls[i].args[2].toString(), QStringLiteral("物品"));
        EXPECT_DOUBLE_EQ(calls[i].args[3].toDouble(), 95.5);
        // Empty text is passed as a null argument, which arrives here as an invalid value.
        EXPECT_FALSE(calls[i].args[4].isValid()) << "empty text is a null pointer";
        EXPECT_EQ(calls[i].args[8].toString(), QStringLiteral("1"));
        EXPECT_DOUBLE_EQ(calls[i].args[9].toDouble(), 1.0);
    }
    EXPECT_EQ(calls[0].args[5].toString(), QStringLiteral("中心大货费"));
    EXPECT_EQ(calls[1].args[5].toString(), QStringLiteral("大货费"));

    // Another type than overweight is a flat 50, whatever the price function says.
    fill(QStringLiteral("880000000202"), 40, 1, QStringLiteral("北京朝阳网点"));
    w->ComboBox1->setCurrentText(QStringLiteral("超体积"));
    ASSERT_EQ(post(), QString());
    EXPECT_DOUBLE_EQ(f("BIG_GOODS_FEE")->asFloat(), 50.0);
    EXPECT_EQ(f("Big_Goods_Type")->asString(), QStringLiteral("超体积"));
}

TEST_F(SiteEntryTest, SecondLevelLoginSiteSendsUnderItsOwnerSite)
{
    // The login site's type is changed before open(), as the window reads it when it opens.
    host->globalDataSet(QStringLiteral("loginSite"))->first();
    host->globalDataSet(QStringLiteral("loginSite"))->edit();
    host->globalDataSet(QStringLiteral("loginSite"))->fieldByName(QStringLiteral("type"))->setAsString(QStringLiteral("二级网点"));
    host->globalDataSet(QStringLiteral("loginSite"))->post();
    host->setGlobalValue(QStringLiteral("site"), QStringLiteral("浦东川沙网点"));
    // The owner site differs from the login site, so SEND_SITE and REGISTER_SITE can be told
    // apart.
    host->setGlobalValue(QStringLiteral("OwnerSite"), QStringLiteral("北京朝阳网点"));
    ASSERT_TRUE(open());
    w->ComboBox1->setCurrentText(QStringLiteral("超长"));
    fill(QStringLiteral("880000000301"), 50, 1, QStringLiteral("杭州西湖网点"));
    ASSERT_EQ(post(), QString());
    EXPECT_EQ(f("SEND_SITE")->asString(), QStringLiteral("北京朝阳网点"));
    EXPECT_EQ(f("SEND_FINANCE_CENTER")->asString(), QStringLiteral("北京财务中心"));
    EXPECT_EQ(f("REGISTER_SITE")->asString(), QStringLiteral("浦东川沙网点"));

    fill(QStringLiteral("880000000302"), 50, 1, QStringLiteral("北京朝阳网点"));
    // The sending site is the owner site 北京朝阳网点, so delivering to it is refused as the same site.
    EXPECT_EQ(post(), QStringLiteral("详细：寄件站点和目的站点不能是同一个站点！"));
}

TEST_F(SiteEntryTest, SignedForWaybillIsFlaggedAndDeliveredFromTheSigningSiteOnlyWhenOnline)
{
    ASSERT_TRUE(open());
    w->ComboBox1->setCurrentText(QStringLiteral("超长"));
    // Online, the signed-for lookup runs with a query naming the typed bill code, and the saved
    // record is flagged and delivered from the site it returns.
    fill(QStringLiteral("880000000009"), 50, 1, QStringLiteral("杭州西湖网点"));
    ASSERT_EQ(post(), QString());
    EXPECT_EQ(f("BL_RECORD_AUDITOR")->asInteger(), 1);
    EXPECT_EQ(f("DISPATCH_SITE")->asString(), QStringLiteral("北京朝阳网点"));
    EXPECT_EQ(f("DISPATCH_UNDERLING_SITE")->asString(), QStringLiteral("北京朝阳网点"));
    EXPECT_TRUE(faulty->opened.last().contains(QStringLiteral("t.bill_code='880000000009'")));

    // Set after the first save; the next post reads it and makes no lookup.
    host->setGlobalValue(QStringLiteral("Offline"), QString(kv::kOfflineDisconnected));
    faulty->opened.clear();
    // Deletes the saved record so the same number can be entered again under the stage-once rule.
    w->adoInput->deleteRecord();
    fill(QStringLiteral("880000000009"), 50, 1, QStringLiteral("杭州西湖网点"));
    ASSERT_EQ(post(), QString());
    EXPECT_TRUE(f("BL_RECORD_AUDITOR")->isNull());
    EXPECT_EQ(f("DISPATCH_SITE")->asString(), QStringLiteral("杭州西湖网点"));
    EXPECT_TRUE(faulty->opened.isEmpty()) << "offline: no lookup";
}
