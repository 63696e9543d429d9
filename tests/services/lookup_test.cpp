/*
 * Checks ValidateLookupText, which runs when a site lookup box is left. Text that exactly matches
 * a site code or a listed name is replaced by that site's name, and the site list moves to it. Any
 * other text empties the box and puts the focus back on it. The fixture shows a box that looks up
 * names in a four-site list, beside a plain edit that holds the focus, so each test can tell
 * whether focus was pulled back. Tests cover a free box, a box bound to a record field, a box with
 * no list, and the box's exited signal.
 */
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "data/ClientDataSet.h"
#include "services/ValidateLookupText.h"
#include "ui/DBLookupComboBox.h"
#include "support/QtPrinters.h"

using namespace kv;


namespace {

// A shown window with a site box over a site list and a plain edit that has the focus.
class LookupExitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sites.createDataSet({{QStringLiteral("SITE_CODE"), FieldType::String, 10},
                             {QStringLiteral("SITE_NAME"), FieldType::String, 30}});
        // The fourth site's name is the third site's code, so the case typed "100" shows which
        // kind of match wins.
        for (auto [code, name] : {std::pair{"571", "杭州"}, {"021", "上海"}, {"100", "Hub"}, {"200", "100"}}) {
            sites.append();
            sites.fieldByName(QStringLiteral("SITE_CODE"))->setAsString(QString::fromUtf8(code));
            sites.fieldByName(QStringLiteral("SITE_NAME"))->setAsString(QString::fromUtf8(name));
            sites.post();
        }
        sites.mergeChangeLog();
        ds_AllSite.setDataSet(&sites);

        auto *layout = new QVBoxLayout(&window);
        box = new DBLookupComboBox(&window);
        box->setKeyField(QStringLiteral("SITE_NAME"));
        box->setListField(QStringLiteral("SITE_NAME"));
        box->setIndexField(QStringLiteral("site_code"));
        box->setListSource(&ds_AllSite);
        other = new QLineEdit(&window);
        layout->addWidget(box);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        // Focus checks mean nothing in an inactive window, so the tests stop here if the window
        // never activates.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        other->setFocus();
    }

    ClientDataSet sites;
    DataSource ds_AllSite;
    QWidget window;
    DBLookupComboBox *box = nullptr;
    QLineEdit *other = nullptr;
};

} // namespace

TEST_F(LookupExitTest, TypedTextBecomesTheSiteNameOrIsEmptied)
{
    struct Case {
        const char *typed;
        const char *shown;
        bool focusBack;
        const char *listRow; // the list's current site afterwards, "" when not checked
    };
    const Case cases[] = {
        {"571", "杭州", false, "杭州"},          // a site code
        {"杭州", "杭州", false, "杭州"},         // a name as listed is its own key
        {"Hub", "Hub", false, "Hub"},
        {"hub", "", true, ""},                  // another letter case names no site
        {"杭州 ", "", true, ""},                 // nor does a trailing blank
        {"999", "", true, ""},
        {"100", "Hub", false, "Hub"},           // a code of one site and the name of another: the code wins
        {"", "", false, ""},                    // an empty box is left alone
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // Focus goes back to the plain edit before each case, so hasFocus afterwards shows only
        // whether this validation pulled it back.
        other->setFocus();
        // The list is parked on the last site, whose name is "100", so a case that expects another
        // row proves that validation moved the list.
        sites.last();
        box->setText(QString::fromUtf8(c.typed));
        ValidateLookupText(box);
        EXPECT_EQ(box->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(box->hasFocus(), c.focusBack);
        if (*c.listRow) {
            EXPECT_EQ(sites.fieldByName(QStringLiteral("SITE_NAME"))->asString(), QString::fromUtf8(c.listRow));
        }
    }
}

TEST_F(LookupExitTest, BoundBoxIsCheckedOnlyWhileItsRecordIsEdited)
{
    ClientDataSet goods;
    goods.createDataSet({{QStringLiteral("DISPATCH_UNDERLING_SITE"), FieldType::String, 30}});
    goods.append();
    goods.fieldByName(QStringLiteral("DISPATCH_UNDERLING_SITE"))->setAsString(QStringLiteral("xyz"));
    goods.post();
    DataSource source;
    source.setDataSet(&goods);
    box->setDataSource(&source);
    box->setDataField(QStringLiteral("DISPATCH_UNDERLING_SITE"));
    ASSERT_EQ(box->text(), QStringLiteral("xyz"));

    ValidateLookupText(box); // browsing: not touched
    EXPECT_EQ(box->text(), QStringLiteral("xyz"));
    EXPECT_FALSE(box->hasFocus());

    // Once the record is being edited, the check runs: a code becomes its site's name, and that
    // name is written to the bound field as well.
    goods.edit();
    box->setText(QStringLiteral("021"));
    ValidateLookupText(box);
    EXPECT_EQ(box->text(), QStringLiteral("上海"));
    EXPECT_EQ(goods.fieldByName(QStringLiteral("DISPATCH_UNDERLING_SITE"))->asString(), QStringLiteral("上海"));

    // An unknown name empties the box, leaves the bound field null and returns the focus to the
    // box.
    box->setText(QStringLiteral("nowhere"));
    ValidateLookupText(box);
    EXPECT_EQ(box->text(), QString());
    EXPECT_TRUE(box->hasFocus());
    EXPECT_TRUE(goods.fieldByName(QStringLiteral("DISPATCH_UNDERLING_SITE"))->isNull());
}

TEST_F(LookupExitTest, BoxWithoutListIsEmptied)
{
    // With no list, even an existing code such as 571 cannot be matched, so the box is emptied.
    box->setListSource(nullptr);
    box->setText(QStringLiteral("571"));
    ValidateLookupText(box);
    EXPECT_EQ(box->text(), QString());
    EXPECT_TRUE(box->hasFocus());
}

TEST_F(LookupExitTest, RunsAsTheBoxExitHandler)
{
    QObject::connect(box, &DBLookupComboBox::exited, box, [this] { ValidateLookupText(box); });
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("021"));
    // Tabbing to the edit makes the box emit exited, which runs the check through the connection.
    // A known code lets focus stay on the edit; unknown text pulls it back.
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(box->text(), QStringLiteral("上海"));
    EXPECT_TRUE(other->hasFocus());
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("nowhere"));
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(box->text(), QString());
    EXPECT_TRUE(box->hasFocus());
}
