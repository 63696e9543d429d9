/*
 * Tests the data-aware controls against a two-row goods dataset. DBEdit and DBMemo write typed
 * text into the current record and follow the cursor, and DBLookupComboBox maps between a list
 * dataset and the bound field. DBDateTimeEdit parses, shows and writes date-time text.
 * ControlsTest holds one window whose controls are bound through a single DataSource, and
 * showWindow runs before any check that depends on focus or exits. A last test feeds several kinds
 * of exceptions through Dialogs::showCurrentError and checks what the recorded message box would
 * show.
 */
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "UiFixtures.h"
#include "support/RecordingDialogs.h"
#include "ui/DBDateTimeEdit.h"
#include "ui/DBEdit.h"
#include "ui/DBLookupComboBox.h"
#include "server/ServerConnection.h"
#include "util/Error.h"

#include <functional>
#include <stdexcept>

using namespace kv;
using namespace uitest;

namespace {

// Short form the tests use to reach a field of any dataset by a Latin-1 name.
Field *fld(DataSet &ds, const char *name) { return ds.fieldByName(QString::fromLatin1(name)); }

// Lookup list of three sites, each a code and a name, with a clean change log; row 0 holds 571 and
// row 2 holds 010.
std::unique_ptr<ClientDataSet> sites()
{
    auto ds = std::make_unique<ClientDataSet>();
    ds->createDataSet({{QStringLiteral("SITE_CODE"), FieldType::String, 10},
                       {QStringLiteral("SITE_NAME"), FieldType::String, 30}});
    for (auto [code, name] : {std::pair{"571", "杭州"}, {"021", "上海"}, {"010", "北京"}}) {
        ds->append();
        fld(*ds, "SITE_CODE")->setAsString(QString::fromLatin1(code));
        fld(*ds, "SITE_NAME")->setAsString(QString::fromUtf8(name));
        ds->post();
    }
    ds->mergeChangeLog();
    return ds;
}

// A shown, active window holding the controls under test and a plain edit to leave them for.
class ControlsTest : public ::testing::Test {
protected:
    // Each test gets a fresh two-row goods dataset bound through source; controls added later sit
    // under the plain edit other, which takes the focus when a test leaves a control.
    void SetUp() override
    {
        ds = goods({{"B1", "杭州", 50, 1, ""}, {"B2", "上海", 40, 2, ""}});
        source.setDataSet(ds.get());
        layout = new QVBoxLayout(&window);
        other = new QLineEdit(&window);
        layout->addWidget(other);
    }

    // The new control is parented to window, which owns and deletes it.
    template <class W> W *add()
    {
        auto *w = new W(&window);
        layout->addWidget(w);
        return w;
    }

    // Focus and exit checks need a truly active window; the assertion fails the test if it never
    // activates.
    void showWindow()
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Members are destroyed in reverse order, so window and the controls in it go before source
    // and ds.
    std::unique_ptr<ClientDataSet> ds;
    DataSource source;
    QWidget window;
    QVBoxLayout *layout = nullptr;
    QLineEdit *other = nullptr;
    // Records the dialogs the code under test would show, so tests can read their texts and queue
    // answers instead of blocking.
    kvtest::DialogsScope dialogs;
};

} // namespace

TEST_F(ControlsTest, EditTypingEditsTheRecordAndFollowsTheCursor)
{
    auto *edit = add<DBEdit>();
    edit->setDataSource(&source);
    // Field names match regardless of case, so bill_code binds BILL_CODE.
    edit->setDataField(QStringLiteral("bill_code"));
    EXPECT_EQ(edit->text(), QStringLiteral("B1"));
    // The length limit comes from the field size of 20 in goodsDefs.
    EXPECT_EQ(edit->maxLength(), 20);
    // One keystroke is enough to put the dataset in Edit and write B1x straight into the field.
    QTest::keyClicks(edit, QStringLiteral("x"));
    EXPECT_EQ(ds->state(), DataSetState::Edit);
    EXPECT_EQ(fld(*ds, "BILL_CODE")->asString(), QStringLiteral("B1x"));
    ds->next(); // posts
    EXPECT_EQ(edit->text(), QStringLiteral("B2"));
    ds->first();
    EXPECT_EQ(edit->text(), QStringLiteral("B1x"));
    ds->edit();
    fld(*ds, "BILL_CODE")->setAsString(QStringLiteral("B9"));
    EXPECT_EQ(edit->text(), QStringLiteral("B9")) << "a value set by code shows at once";
    ds->cancel();
    EXPECT_EQ(edit->text(), QStringLiteral("B1x"));
    ds->close();
    EXPECT_EQ(edit->text(), QString());
}

TEST_F(ControlsTest, TypingIntoAnEmptyDataSetAppendsAndKeepsTheText)
{
    // Deletes every row so that the bound edit starts with no record under it.
    ds->first();
    while (!ds->isEmpty())
        ds->deleteRecord();
    auto *edit = add<DBEdit>();
    edit->setDataSource(&source);
    edit->setDataField(QStringLiteral("BILL_CODE"));
    // Typing with no record opens an insert, and the typed text must survive the new record being
    // created.
    QTest::keyClicks(edit, QStringLiteral("N1"));
    EXPECT_EQ(ds->state(), DataSetState::Insert);
    EXPECT_EQ(edit->text(), QStringLiteral("N1"));
    EXPECT_EQ(fld(*ds, "BILL_CODE")->asString(), QStringLiteral("N1"));
}

// A number being typed is written once it is a number; a text that never becomes one is
// refused when the box is left, and the focus stays.
TEST_F(ControlsTest, NumberBoxRefusesTextThatIsNoNumberOnExit)
{
    auto *weight = add<DBEdit>();
    weight->setDataSource(&source);
    weight->setDataField(QStringLiteral("WEIGHT"));
    // Counts exited signals, which fire only when the focus really leaves the box.
    int exits = 0;
    QObject::connect(weight, &DBEdit::exited, [&] { ++exits; });
    showWindow();
    weight->setFocus();
    weight->selectAll();
    // selectAll makes the typed text replace the old weight, and once the text reads 31.5 it is a
    // number and is written.
    QTest::keyClicks(weight, QStringLiteral("31.5"));
    EXPECT_EQ(fld(*ds, "WEIGHT")->asFloat(), 31.5);
    // 31.5k is no number, so it stays pending in the box while the field keeps 31.5.
    QTest::keyClicks(weight, QStringLiteral("k"));
    EXPECT_TRUE(weight->hasPendingText());
    EXPECT_EQ(fld(*ds, "WEIGHT")->asFloat(), 31.5);
    // Leaving with Tab runs the check: one message quoting the text, the focus kept, and no exited
    // signal.
    other->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_TRUE(dialogs->last().text.contains(QStringLiteral("31.5k")));
    EXPECT_TRUE(weight->hasFocus());
    EXPECT_EQ(exits, 0);

    // Removing the k gives back a number, so the second leave passes with no new message and
    // exited fires once.
    QTest::keyClick(weight, Qt::Key_Backspace);
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(dialogs->messages.size(), 1);
}

TEST_F(ControlsTest, MemoWritesItsLines)
{
    // Setting the memo's text from code already starts an edit, and its line break is written as
    // it stands.
    auto *memo = add<DBMemo>();
    memo->setDataSource(&source);
    memo->setDataField(QStringLiteral("REMARK"));
    memo->setPlainText(QStringLiteral("第一行\n第二行"));
    EXPECT_EQ(ds->state(), DataSetState::Edit);
    EXPECT_EQ(fld(*ds, "REMARK")->asString(), QStringLiteral("第一行\n第二行"));
    ds->post();
    // The second goods row has no REMARK, so the memo empties as the cursor moves there.
    ds->next();
    EXPECT_EQ(memo->toPlainText(), QString());
}

// Picking from the list writes the key into the record; a bound box shows the list text of
// the key the record holds.
TEST_F(ControlsTest, LookupBoxPicksFromTheListAndFollowsTheRecord)
{
    auto list = sites();
    DataSource listSource;
    listSource.setDataSet(list.get());
    auto *box = add<DBLookupComboBox>();
    box->setListSource(&listSource);
    // Key and list field are both SITE_NAME, so the record stores the same name the box shows.
    box->setKeyField(QStringLiteral("SITE_NAME"));
    box->setListField(QStringLiteral("SITE_NAME"));
    box->setIndexField(QStringLiteral("site_code"));
    box->setDropDownColumns({{"SITE_CODE", "网点编号", 80}, {"SITE_NAME", "网点名称", 120}});
    box->setDataSource(&source);
    box->setDataField(QStringLiteral("DISPATCH_SITE"));
    EXPECT_EQ(box->text(), QStringLiteral("杭州"));

    showWindow();
    box->showDropDown();
    QTableView *view = box->dropDownView();
    ASSERT_TRUE(view->isVisible());
    EXPECT_EQ(view->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("网点编号"));
    EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("网点名称"));
    EXPECT_EQ(view->columnWidth(0), 80);
    EXPECT_EQ(view->columnWidth(1), 120);
    // The goods row holds 杭州, which is row 0 of the list.
    EXPECT_EQ(view->currentIndex().row(), 0) << "opens at the shown site";
    // Two Downs from row 0 reach row 2 (北京). Return takes it and closes the list, and it moves the
    // list dataset to record 3, since recNo counts from 1.
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(box->text(), QStringLiteral("北京"));
    EXPECT_EQ(ds->state(), DataSetState::Edit);
    EXPECT_EQ(fld(*ds, "DISPATCH_SITE")->asString(), QStringLiteral("北京"));
    EXPECT_EQ(list->recNo(), 3);
    ds->post();
    // The second goods row holds 上海, so the box follows the record cursor.
    ds->next();
    EXPECT_EQ(box->text(), QStringLiteral("上海"));

    // Typed text goes into the record as typed; the exit check is the window's business.
    box->selectAll();
    // 021 is not a name in the list, yet it is written to the field as typed.
    QTest::keyClicks(box, QStringLiteral("021"));
    EXPECT_EQ(fld(*ds, "DISPATCH_SITE")->asString(), QStringLiteral("021"));
}

TEST_F(ControlsTest, LookupBoxWithACodeKeyShowsTheName)
{
    auto list = sites();
    DataSource listSource;
    listSource.setDataSet(list.get());
    auto *box = add<DBLookupComboBox>();
    box->setListSource(&listSource);
    // With SITE_CODE as the key, the record holds codes while the box shows names: 021 shows 上海,
    // list row 0 writes 571, and the text 北京 writes 010.
    box->setKeyField(QStringLiteral("SITE_CODE"));
    box->setListField(QStringLiteral("SITE_NAME"));
    box->setDataSource(&source);
    box->setDataField(QStringLiteral("DISPATCH_SITE"));
    ds->edit();
    fld(*ds, "DISPATCH_SITE")->setAsString(QStringLiteral("021"));
    EXPECT_EQ(box->text(), QStringLiteral("上海"));
    box->selectListRow(0);
    EXPECT_EQ(fld(*ds, "DISPATCH_SITE")->asString(), QStringLiteral("571"));
    EXPECT_EQ(box->text(), QStringLiteral("杭州"));
    box->setText(QStringLiteral("北京"));
    EXPECT_EQ(fld(*ds, "DISPATCH_SITE")->asString(), QStringLiteral("010"));
}

TEST_F(ControlsTest, LookupBoxExitsOnlyForAnotherControl)
{
    auto list = sites();
    DataSource listSource;
    listSource.setDataSet(list.get());
    auto *box = add<DBLookupComboBox>();
    box->setListSource(&listSource);
    // No data source is bound here; the test only counts exited signals.
    box->setListField(QStringLiteral("SITE_NAME"));
    box->setKeyField(QStringLiteral("SITE_NAME"));
    int exits = 0;
    QObject::connect(box, &DBLookupComboBox::exited, [&] { ++exits; });
    showWindow();
    box->setFocus();
    box->showDropDown(); // the pop-up takes the focus: no exit
    EXPECT_EQ(exits, 0);
    // Closing the pop-up and focusing the box again sets up a real move to another control.
    box->hideDropDown();
    box->setFocus();
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(exits, 1);
}

TEST_F(ControlsTest, DateTimeBoxShowsAndTakesWorkstationText)
{
    auto *box = add<DBDateTimeEdit>();
    struct Case {
        DBDateTimeEdit::Kind kind;
        const char *in;
        const char *shown;
    };
    // Each case sets a kind and a text and compares what the box shows: a date-only text gains a
    // zero time, a Date box drops the time, and empty text leaves the box empty.
    const Case cases[] = {
        {DBDateTimeEdit::Kind::DateTime, "2024-03-05 00:00:00", "2024-03-05 00:00:00"},
        {DBDateTimeEdit::Kind::DateTime, "2024-03-05 23:59:59", "2024-03-05 23:59:59"},
        {DBDateTimeEdit::Kind::DateTime, "2024-3-5", "2024-03-05 00:00:00"},
        {DBDateTimeEdit::Kind::Date, "2024-03-05 13:14:15", "2024-03-05"},
        {DBDateTimeEdit::Kind::DateTime, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        box->setKind(c.kind);
        box->setText(QString::fromLatin1(c.in));
        EXPECT_EQ(box->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(box->isEmpty(), !*c.in);
    }
    box->setKind(DBDateTimeEdit::Kind::Date);
    box->setText(QStringLiteral("2024-03-05 13:14:15"));
    // Reading a Date box back gives midnight of the given day, whatever time was typed.
    EXPECT_EQ(box->value(), QDateTime(QDate(2024, 3, 5), QTime(0, 0))) << "a date box holds a day";
    box->setKind(DBDateTimeEdit::Kind::DateTime);
    box->setText(QStringLiteral("2024-03-05 13:14:15"));
    // A day the month does not have makes setText throw Error.
    EXPECT_THROW(box->setText(QStringLiteral("2024-02-30 00:00:00")), Error);
    EXPECT_EQ(box->text(), QStringLiteral("2024-03-05 13:14:15")) << "a refused text changes nothing";
    box->clearValue();
    EXPECT_FALSE(box->value().isValid());
}

TEST_F(ControlsTest, BoundDateTimeBoxFollowsAndWritesTheField)
{
    auto defs = goodsDefs();
    // Adds a date-time field to the goods layout for this test only.
    defs.append({QStringLiteral("SEND_DATE"), FieldType::DateTime});
    ClientDataSet dates;
    dates.createDataSet(defs);
    // Two records one day apart with the same time of day, so the shown text changes only in the
    // day after next().
    for (int d : {5, 6}) {
        dates.append();
        dates.fieldByName(QStringLiteral("SEND_DATE"))->setAsDateTime(QDateTime(QDate(2024, 3, d), QTime(8, 7, 6)));
        dates.fieldByName(QStringLiteral("PIECE_NUMBER"))->setAsInteger(1);
        dates.post();
    }
    dates.first();
    DataSource ds2;
    ds2.setDataSet(&dates);
    auto *box = add<DBDateTimeEdit>();
    box->setDataSource(&ds2);
    box->setDataField(QStringLiteral("SEND_DATE"));
    EXPECT_EQ(box->text(), QStringLiteral("2024-03-05 08:07:06"));
    dates.next();
    EXPECT_EQ(box->text(), QStringLiteral("2024-03-06 08:07:06"));
    // setValue starts an edit on the bound record and writes the field; clearValue then leaves the
    // field null.
    box->setValue(QDateTime(QDate(2024, 4, 1), QTime(9, 0)));
    EXPECT_EQ(dates.state(), DataSetState::Edit);
    EXPECT_EQ(dates.fieldByName(QStringLiteral("SEND_DATE"))->asDateTime(), QDateTime(QDate(2024, 4, 1), QTime(9, 0)));
    box->clearValue();
    EXPECT_TRUE(dates.fieldByName(QStringLiteral("SEND_DATE"))->isNull());
}

// What the standard error display shows a clerk: Chinese always; the text of an engine or a
// library stays whole behind the details button.
TEST(ErrorDisplay, ShowsChineseWithTheTechnicalTextInTheDetails)
{
    // One recorder for all cases; each case clears it first and expects exactly one message.
    kvtest::DialogsScope dialogs;
    // Each case throws from a lambda, so showCurrentError runs inside a catch while the exception
    // is current.
    const struct {
        const char *what;
        std::function<void()> raise;
        const char *text;
        const char *details;
    } cases[] = {
        {"a message of our own", [] { throw Error(QStringLiteral("'85kg' 不是有效的数值")); }, "'85kg' 不是有效的数值", ""},
        {"a platform text", [] { throw Error(QStringLiteral("Cannot perform this operation on a closed dataset")); },
         "操作没有完成。", "Cannot perform this operation on a closed dataset"},
        {"a refusal of the server",
         [] { throw ServerError(ServerError::Kind::Refused, QStringLiteral("UNIQUE constraint failed: TAB_BIG_GOODS.BILL_CODE")); },
         "服务器拒绝了这次操作，数据没有保存。", "UNIQUE constraint failed: TAB_BIG_GOODS.BILL_CODE"},
        {"a failure of the server", [] { throw ServerError(ServerError::Kind::Failed, QStringLiteral("server closed the connection")); },
         "与服务器的通讯失败，操作没有完成。", "server closed the connection"},
        {"a library's exception", [] { throw std::runtime_error("bad_alloc"); }, "操作没有完成。", "bad_alloc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dialogs->clear();
        try {
            c.raise();
        } catch (...) {
            Dialogs::showCurrentError();
        }
        ASSERT_EQ(dialogs->messages.size(), 1);
        EXPECT_EQ(dialogs->last().text, QString::fromUtf8(c.text));
        EXPECT_EQ(dialogs->last().details, QString::fromUtf8(c.details));
        EXPECT_EQ(dialogs->last().caption, QStringLiteral("错误"));
        EXPECT_EQ(dialogs->last().icon, Dialogs::Icon::Error);
    }
    dialogs->clear();
    try {
        // abortSilently throws as well, but showCurrentError displays nothing for it.
        abortSilently();
    } catch (...) {
        Dialogs::showCurrentError();
    }
    EXPECT_TRUE(dialogs->messages.isEmpty()) << "a silent abort shows nothing";
}
