/*
 * Drives the entry window through its save rules, using the fixture's fill and post helpers to
 * enter a record and f to read its fields back. A table-driven test checks the order in which a
 * save is refused. For each refusal it checks the message, the dialog icon and caption, and which
 * control takes the focus. The other tests check the fields derived on a save, the sending site
 * used by a second-level login site, a signed-for lookup that runs only when online, and a
 * keyboard-only entry. Every test opens the window first, and those that check focus also activate
 * the host.
 */
#include <QKeyEvent>

#include "SiteEntryFixture.h"
#include "hostapi/HostInterface.h"

using namespace kvtest;
using kv::Dialogs;

namespace {

// One row of the refusal table. It holds what is typed into the record (waybill number, weight,
// pieces, delivering site, sub-waybill lines and big-goods type) and what the save must show.
struct RefusalCase {
    const char *name;
    const char *code;
    double weight;
    int pieces;
    const char *site;
    // Sub-waybill numbers one per line, as typed into the multi-line box. Blank lines and padding
    // spaces are part of some cases.
    const char *subs;
    const char *type;
    const char *message; // empty: the record is saved
    // None means no icon or caption is checked: either the record saves, or the refusal (the
    // waybill-number rule) is checked by its text alone.
    Dialogs::Icon icon;
    const char *focus;   // objectName of the focused control after a refusal
};

} // namespace

TEST_F(SiteEntryTest, BeforePostRefusesInTheDocumentedOrderWithItsMessagesIconsAndFocus)
{
    ASSERT_TRUE(open());
    // Activation is needed so that QApplication::focusWidget reports the window's control when the
    // focus is checked.
    ASSERT_TRUE(host->activate());
    const RefusalCase cases[] = {
        {"weight 30", "880000000101", 30, 1, "北京朝阳网点", "", "超长", "详细：重量小于等于30公斤的不允许在这里录入!", Dialogs::Icon::Warning, "DBEditEh2"},
        {"weight 30.01", "880000000102", 30.01, 1, "北京朝阳网点", "", "超长", "", Dialogs::Icon::None, ""},
        {"no weight", "880000000103", 0, 1, "北京朝阳网点", "", "超长", "详细：重量必须填写!", Dialogs::Icon::Warning, "DBEditEh2"},
        {"overweight 80", "880000000104", 80, 1, "北京朝阳网点", "", "超重", "重量输入必须大于80kg", Dialogs::Icon::Information, "DBEditEh2"},
        {"overweight 80.5", "880000000105", 80.5, 1, "北京朝阳网点", "", "超重", "", Dialogs::Icon::None, ""},
        {"pieces 3, one sub", "880000000106", 50, 3, "北京朝阳网点", "A1", "超长", "详细：还有1个子单号没有输入，请输入完毕！", Dialogs::Icon::Information, "Memo1"},
        {"pieces 3, three subs", "880000000107", 50, 3, "北京朝阳网点", "A1\nA2\nA3", "超长", "详细：输入的子单号总数量大于2个，请删除多余的子单号！", Dialogs::Icon::Information, "Memo1"},
        {"pieces 3, two subs and blank edges", "880000000108", 50, 3, "北京朝阳网点", "\n A1\nA2 \n\n", "超长", "", Dialogs::Icon::None, ""},
        {"no delivering site", "880000000109", 50, 1, "", "", "超长", "详细：目的网点不能为空!", Dialogs::Icon::Warning, "DBLookupComboboxEh1"},
        {"unknown delivering site", "880000000110", 50, 1, "火星网点", "", "超长", "详细：必须填目的站点", Dialogs::Icon::Warning, "DBLookupComboboxEh1"},
        {"sending site itself", "880000000111", 50, 1, "上海浦东网点", "", "超长", "详细：寄件站点和目的站点不能是同一个站点！", Dialogs::Icon::Warning, "DBLookupComboboxEh1"},
        {"second-level site under the sender", "880000000112", 50, 1, "浦东川沙网点", "", "超长", "详细：寄件站点和目的站点不能是同一个站点！", Dialogs::Icon::Warning, "DBLookupComboboxEh1"},
        {"waybill number against the rule", "88000000011", 50, 1, "北京朝阳网点", "", "超长", "error: 单号规则错误！", Dialogs::Icon::None, "bill_code"},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Discards any record a refused case left in edit, so each row starts from an empty
        // record.
        w->adoInput->cancel();
        // The type is set before filling because the weight rules depend on it: the 30 kg floor
        // for 超长, the 80 kg floor for 超重.
        w->ComboBox1->setCurrentText(QString::fromUtf8(c.type));
        fill(QString::fromUtf8(c.code), c.weight, c.pieces, QString::fromUtf8(c.site), QString::fromUtf8(c.subs));
        // post returns the text of the dialog shown during the save, or an empty string when none
        // was shown.
        const QString shown = post();
        EXPECT_EQ(shown, QString::fromUtf8(c.message));
        // A non-empty expected message marks a refusal; an empty one marks a save.
        if (*c.message) {
            EXPECT_TRUE(w->adoInput->isEditing()) << "a refused record stays in edit";
            EXPECT_EQ(f("BILL_CODE")->asString(), QString::fromUtf8(c.code)) << "what was typed is kept";
            if (c.icon != Dialogs::Icon::None) {
                EXPECT_EQ(host->dialogs->last().icon, c.icon);
                // Information messages that begin with the weight text use the 提示! caption, and
                // every other refusal with an icon uses the window's caption. So the overweight-80
                // case expects 提示!, and the sub-number cases expect 大货录单.
                EXPECT_EQ(host->dialogs->last().caption,
                          c.icon == Dialogs::Icon::Information && QString::fromUtf8(c.message).startsWith(QStringLiteral("重量"))
                              ? QStringLiteral("提示!") : QStringLiteral("大货录单"));
            }
            // Asserted so that a null focus widget ends the case before objectName is called on
            // it.
            ASSERT_TRUE(QApplication::focusWidget());
            EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(c.focus));
        } else {
            // A save leaves edit mode; the record is no longer open for changes.
            EXPECT_FALSE(w->adoInput->isEditing());
        }
    }
}

// Saves an overweight record and checks what the window fills in on its own. The sending site
// comes from the login site, and a delivering site without a finance center is used as its own.
// Sub-numbers are stored with semicolons at both ends, both fees come from the price service, and
// the registration fields are set.
TEST_F(SiteEntryTest, SavedRecordCarriesDerivedSitesFeesAndRegistration)
{
    ASSERT_TRUE(open());
    w->ComboBox1->setCurrentText(QStringLiteral("超重"));
    fill(QStringLiteral("880000000201"), 95.5, 3, QStringLiteral("杭州西湖网点"), QStringLiteral("S1\nS2"));
    // Leaving the sub-number box by hand turns the lines "S1\nS2" into the stored form ";S1;S2;".
    w->Memo1Exit();
    ASSERT_EQ(post(), QString());
    EXPECT_EQ(f("SEND_SITE")->asString(), QStringLiteral("上海浦东网点"));
    EXPECT_EQ(f("DISPATCH_SITE")->asString(), QStringLiteral("杭州西湖网点"));
    EXPECT_EQ(f("SEND_FINANCE_CENTER")->asString(), QStringLiteral("上海财务中心"));
    EXPECT_EQ(f("DISPATCH_FINANCE_CENTER")->asString(), QStringLiteral("杭州西湖网点")) << "a site without a finance center is its own";
    EXPECT_EQ(f("BILL_CODE_SUB")->asString(), QStringLiteral(";S1;S2;"));
    // Both fees are the value the recording price service returns, 12.345.
    EXPECT_DOUBLE_EQ(f("CENTER_ACCEPT_FEE")->asFloat(), 12.345);
    EXPECT_DOUBLE_EQ(f("BIG_GOODS_FEE")->asFloat(), 12.345);
    EXPECT_EQ(f("Big_Goods_Type")->asString(), QStringLiteral("超重"));
    EXPECT_EQ(f("REGISTER_MAN")->asString(), QStringLiteral("测试员"));
    EXPECT_EQ(f("REGISTER_SITE")->asString(), QStringLiteral("上海浦东网点"));
    // Empty text fields are stored as a single blank, not as empty or null.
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
        // Argument 4 is empty text, which reaches the service as an invalid QVariant.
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
    // The login site's type is changed in the host's global dataset before the window opens, so
    // the window reads a second-level site when it opens.
    host->globalDataSet(QStringLiteral("loginSite"))->first();
    host->globalDataSet(QStringLiteral("loginSite"))->edit();
    host->globalDataSet(QStringLiteral("loginSite"))->fieldByName(QStringLiteral("type"))->setAsString(QStringLiteral("二级网点"));
    host->globalDataSet(QStringLiteral("loginSite"))->post();
    // Sets the login site itself and the site it belongs to.
    host->setGlobalValue(QStringLiteral("site"), QStringLiteral("浦东川沙网点"));
    host->setGlobalValue(QStringLiteral("OwnerSite"), QStringLiteral("北京朝阳网点"));
    ASSERT_TRUE(open());
    w->ComboBox1->setCurrentText(QStringLiteral("超长"));
    fill(QStringLiteral("880000000301"), 50, 1, QStringLiteral("杭州西湖网点"));
    ASSERT_EQ(post(), QString());
    // The sending site and its finance center come from the owner site, while the registering site
    // stays the login site.
    EXPECT_EQ(f("SEND_SITE")->asString(), QStringLiteral("北京朝阳网点"));
    EXPECT_EQ(f("SEND_FINANCE_CENTER")->asString(), QStringLiteral("北京财务中心"));
    EXPECT_EQ(f("REGISTER_SITE")->asString(), QStringLiteral("浦东川沙网点"));

    // Delivering to the owner site counts as sending to the same site and is refused.
    fill(QStringLiteral("880000000302"), 50, 1, QStringLiteral("北京朝阳网点"));
    EXPECT_EQ(post(), QStringLiteral("详细：寄件站点和目的站点不能是同一个站点！"));
}

// 880000000009 is a number the fixture's server answers as signed for. Online, the record is
// flagged and delivered from the signing site; offline, no lookup runs and the typed site is kept.
TEST_F(SiteEntryTest, SignedForWaybillIsFlaggedAndDeliveredFromTheSigningSiteOnlyWhenOnline)
{
    ASSERT_TRUE(open());
    w->ComboBox1->setCurrentText(QStringLiteral("超长"));
    fill(QStringLiteral("880000000009"), 50, 1, QStringLiteral("杭州西湖网点"));
    ASSERT_EQ(post(), QString());
    EXPECT_EQ(f("BL_RECORD_AUDITOR")->asInteger(), 1);
    EXPECT_EQ(f("DISPATCH_SITE")->asString(), QStringLiteral("北京朝阳网点"));
    EXPECT_EQ(f("DISPATCH_UNDERLING_SITE")->asString(), QStringLiteral("北京朝阳网点"));
    // faulty->opened holds the text of each query sent, and the last one names the waybill.
    EXPECT_TRUE(faulty->opened.last().contains(QStringLiteral("t.bill_code='880000000009'")));

    // With Offline set to the disconnected marker, the window skips the signed-for lookup.
    host->setGlobalValue(QStringLiteral("Offline"), QString(kv::kOfflineDisconnected));
    faulty->opened.clear();
    // Removes the record just saved so the same number can be typed again.
    w->adoInput->deleteRecord();
    fill(QStringLiteral("880000000009"), 50, 1, QStringLiteral("杭州西湖网点"));
    ASSERT_EQ(post(), QString());
    EXPECT_TRUE(f("BL_RECORD_AUDITOR")->isNull());
    EXPECT_EQ(f("DISPATCH_SITE")->asString(), QStringLiteral("杭州西湖网点"));
    EXPECT_TRUE(faulty->opened.isEmpty()) << "offline: no lookup";
}

// Every value goes in by key events and every move between controls is made by Enter.
TEST_F(SiteEntryTest, KeyboardOnlyEntryOfAThreePieceWaybill)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    w->ComboBox1->setCurrentText(QStringLiteral("超长"));
    w->bill_code->setFocus();
    // Chinese text arrives as key events that carry the characters, as an input method sends them.
    const auto type = [](const QString &text) {
        // The target is read for each character, so each key goes to whichever control has the
        // focus at that moment.
        for (QChar ch : text) {
            QWidget *target = QApplication::focusWidget();
            if (ch.unicode() < 128) {
                QTest::keyClick(target, ch.toLatin1());
            } else {
                // Key code 0 with text is how an input method delivers committed characters, so
                // non-ASCII text arrives as it would from a clerk.
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(target, &press);
            }
        }
    };
    const auto enter = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); };

    type(QStringLiteral("880000000401"));
    enter();
    EXPECT_EQ(QApplication::focusWidget(), w->DBEditEh2);
    type(QStringLiteral("45.5"));
    enter();
    EXPECT_EQ(QApplication::focusWidget(), w->DBEditEh3);
    type(QStringLiteral("3"));
    enter();
    // The focus order runs from number to weight to pieces, then to the sub-number box only when
    // there is more than one piece, then to the delivering site and the address.
    EXPECT_EQ(QApplication::focusWidget(), w->Memo1) << "more than one piece opens the sub-waybill box";
    type(QStringLiteral("A1"));
    enter();
    // Three pieces need two sub-numbers, so Enter after one of them keeps the focus in the box.
    EXPECT_EQ(QApplication::focusWidget(), w->Memo1) << "one number still missing";
    type(QStringLiteral("A2"));
    enter();
    EXPECT_EQ(QApplication::focusWidget(), w->DBLookupComboboxEh1);
    type(QStringLiteral("杭州西湖网点"));
    enter();
    EXPECT_EQ(QApplication::focusWidget(), w->DBEditEh4);
    type(QStringLiteral("西湖大道1号"));
    enter(); // saves this record and starts the next

    // On failure, the texts of all shown dialogs are printed joined by "|".
    ASSERT_TRUE(host->dialogs->messages.isEmpty()) << host->dialogs->texts().join(QLatin1Char('|')).toStdString();
    // After the save a new record is being inserted, and the single record counted is the saved
    // one.
    EXPECT_EQ(w->adoInput->state(), kv::DataSetState::Insert);
    EXPECT_EQ(w->adoInput->recordCount(), 1);
    EXPECT_EQ(stagedCodes(), QStringList{QStringLiteral("880000000401")});
    // Cancels the empty new record and moves to the saved one to read its fields.
    w->adoInput->cancel();
    w->adoInput->first();
    EXPECT_EQ(f("BILL_CODE_SUB")->asString(), QStringLiteral(";A1;A2;"));
    EXPECT_EQ(f("ACCEPT_ADDRESS")->asString(), QStringLiteral("西湖大道1号"));
    EXPECT_DOUBLE_EQ(f("WEIGHT")->asFloat(), 45.5);
    EXPECT_EQ(f("PIECE_NUMBER")->asInteger(), 3);
}
