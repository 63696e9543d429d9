/*
 * Tests for TInputList. A parameter table drives GetBillCodeInList over memo texts and checks the
 * list it builds, which reverses the lines, quotes each one and wraps them in parentheses. Empty
 * input, or more than 800 lines, is refused with one warning that DialogsScope records. Two more
 * tests check that the clear button leaves the check box alone, and that Enter inside the memo
 * adds a line and keeps the focus, even while a window filter moves the focus on Enter.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "support/QtPrinters.h"
#include "support/RecordingDialogs.h"
#include "frames/frame_InputList.h"

using namespace kv;

namespace {

// Joins 1..count with the separator, so numbered(3, "\n") gives "1\n2\n3". A "\r" separator builds
// the lone carriage return cases.
QString numbered(int count, const QString &separator)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QString::number(i);
    return lines.join(separator);
}

// One row of the parameter table. An empty list together with a message means the input is
// refused. An empty list with no message marks the 800-item cases, which are checked by count, not
// by text.
struct ListCase {
    const char *name;
    QString memo;
    QString list;          // empty: refused
    QString message;       // empty: no message
    int linesShownAfter;   // the memo's lines after the call; 0: not checked
};

// The shared expected warning for input that holds nothing but blanks and line breaks.
const QString kNothing = QStringLiteral("详细：没有输入任何运单编号！");

// Examples: "1\n2\n" gives ('2','1'), because a final break adds no item. "12'3" gives '12''3'.
// For the limit, 799 numbers plus "\n\n800" make 799 + 1 blank + 1 = 801 items, which is refused.
// A blank line counts as an item.
std::vector<ListCase> listCases()
{
    return {
        {"empty", QString(), QString(), kNothing, 0},
        {"only_blanks_and_breaks", QStringLiteral("  \r\n \n\t "), QString(), kNothing, 0},
        {"three_lines_last_first", QStringLiteral("1\n2\n3"), QStringLiteral("('3','2','1')"), QString(), 3},
        {"one_line", QStringLiteral("7"), QStringLiteral("('7')"), QString(), 1},
        {"final_break_adds_nothing", QStringLiteral("1\n2\n"), QStringLiteral("('2','1')"), QString(), 0},
        {"blank_line_is_an_empty_item", QStringLiteral("1\n\n3"), QStringLiteral("('3','','1')"), QString(), 3},
        {"surrounding_blanks_kept", QStringLiteral(" 12 \n3"), QStringLiteral("('3',' 12 ')"), QString(), 2},
        {"duplicates_kept", QStringLiteral("5\n5"), QStringLiteral("('5','5')"), QString(), 2},
        {"lone_carriage_returns", QStringLiteral("1\r2\r3"), QStringLiteral("('3','2','1')"), QString(), 3},
        {"windows_line_breaks", QStringLiteral("1\r\n2\r\n"), QStringLiteral("('2','1')"), QString(), 0},
        {"pasted_line_separator", QStringLiteral("1") + QChar(0x2028) + QStringLiteral("2"),
         QStringLiteral("('2','1')"), QString(), 2},
        {"apostrophe_is_doubled", QStringLiteral("12'3\n4"), QStringLiteral("('4','12''3')"), QString(), 2},
        {"apostrophe_cannot_end_the_literal", QStringLiteral("1') or ('1'='1"),
         QStringLiteral("('1'') or (''1''=''1')"), QString(), 1},
        {"eight_hundred_lines", numbered(800, QStringLiteral("\n")), QString(), QString(), 800},
        {"eight_hundred_lines_and_final_break", numbered(800, QStringLiteral("\n")) + QStringLiteral("\n"),
         QString(), QString(), 0},
        {"eight_hundred_one_lines", numbered(801, QStringLiteral("\n")), QString(),
         QStringLiteral("详细：您输入了\"801\"个单号，最多只能输入\"800\"个单号！"), 0},
        {"blank_lines_count_against_the_limit", numbered(799, QStringLiteral("\n")) + QStringLiteral("\n\n800"),
         QString(), QStringLiteral("详细：您输入了\"801\"个单号，最多只能输入\"800\"个单号！"), 0},
        {"lone_returns_count_against_the_limit", numbered(801, QStringLiteral("\r")), QString(),
         QStringLiteral("详细：您输入了\"801\"个单号，最多只能输入\"800\"个单号！"), 0},
    };
}

class InputListCases : public ::testing::TestWithParam<ListCase> {};

} // namespace

TEST_P(InputListCases, BuildsTheInList)
{
    const ListCase &c = GetParam();
    // Records each dialog raised during the test so its count, text, caption, icon and buttons can
    // be checked.
    kvtest::DialogsScope dialogs;
    TInputList frame;
    frame.Memo1->setPlainText(c.memo);
    // Read back from the widget, not from c.memo, so the refused case compares against what the
    // memo actually held before the call.
    const QString before = frame.Memo1->toPlainText();

    // Seeded with text so that a refusal has to set the list to empty rather than leave it
    // untouched.
    QString list = QStringLiteral("left over");
    frame.GetBillCodeInList(list);

    if (!c.message.isEmpty()) {
        EXPECT_EQ(list, QString());
        ASSERT_EQ(dialogs->messages.size(), 1);
        EXPECT_EQ(dialogs->last().text, c.message);
        EXPECT_EQ(dialogs->last().caption, QStringLiteral("详细："));
        EXPECT_EQ(dialogs->last().icon, Dialogs::Icon::Warning);
        EXPECT_EQ(dialogs->last().buttons, int(Dialogs::Ok));
        EXPECT_EQ(frame.Memo1->toPlainText(), before); // a refused list is left as typed
        return;
    }
    EXPECT_TRUE(dialogs->messages.isEmpty());
    if (c.list.isEmpty()) {
        // The long cases: every number once, last line first.
        const QStringList items = list.mid(2, list.size() - 4).split(QStringLiteral("','"));
        ASSERT_EQ(items.size(), 800);
        EXPECT_EQ(items.first(), QStringLiteral("800"));
        EXPECT_EQ(items.last(), QStringLiteral("1"));
        EXPECT_TRUE(list.startsWith(QStringLiteral("('")) && list.endsWith(QStringLiteral("')")));
    } else {
        EXPECT_EQ(list, c.list);
    }
    // For example, "1\r2\r3" must leave 3 blocks and the U+2028 case must leave 2.
    if (c.linesShownAfter > 0) {
        EXPECT_EQ(frame.Memo1->blockCount(), c.linesShownAfter);
    }

    // Asking again (the windows do, once to test and once to use) gives the same list.
    QString again;
    // The first call must not change the memo in a way that alters a second result.
    frame.GetBillCodeInList(again);
    EXPECT_EQ(again, list);
}

// Each test is named after ListCase::name, so every name must be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, InputListCases, ::testing::ValuesIn(listCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// The check box starts unchecked. The clear button empties Memo1 but must not reset a box the user
// has ticked.
TEST(InputList, ClearEmptiesTheListAndKeepsTheCheckBox)
{
    TInputList frame;
    EXPECT_FALSE(frame.CheckBox1->isChecked());
    EXPECT_EQ(frame.CheckBox1->text(), QStringLiteral("按单号查询"));
    EXPECT_EQ(frame.SpeedButton1->text(), QStringLiteral("清空"));
    frame.CheckBox1->setChecked(true);
    frame.Memo1->setPlainText(QStringLiteral("1\n2"));
    frame.SpeedButton1->click();
    EXPECT_EQ(frame.Memo1->toPlainText(), QString());
    EXPECT_TRUE(frame.CheckBox1->isChecked());
}

namespace {

// A window that moves the focus on for Enter before the control sees the key, as the work
// windows do (key preview through an application event filter).
class EnterMovesFocus : public QWidget {
public:
    // Filters the whole application, so it sees a key before the target widget does. The
    // destructor removes it, so later tests get plain key handling.
    EnterMovesFocus() { qApp->installEventFilter(this); }
    ~EnterMovesFocus() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Acts only on the press delivered to the focused widget. Returning false still passes the
        // key on to the control.
        if (event->type() == QEvent::KeyPress && watched == QApplication::focusWidget()) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                focusNextChild();
        }
        return false;
    }
};

} // namespace

// Without its own handling, the memo would lose the focus to the QLineEdit after it when the
// filter calls focusNextChild.
TEST(InputList, EnterStartsANewLineAndKeepsTheFocus)
{
    EnterMovesFocus window;
    auto *layout = new QVBoxLayout(&window);
    auto *frame = new TInputList(&window);
    auto *after = new QLineEdit(&window);
    layout->addWidget(frame);
    layout->addWidget(after);

    window.show();
    // Focus only takes effect in an exposed, active window, so both waits come before setFocus.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    frame->Memo1->setFocus();
    ASSERT_TRUE(frame->Memo1->hasFocus());

    QTest::keyClicks(frame->Memo1, QStringLiteral("123"));
    QTest::keyClick(frame->Memo1, Qt::Key_Return);
    QTest::keyClicks(frame->Memo1, QStringLiteral("456"));

    EXPECT_TRUE(frame->Memo1->hasFocus());
    EXPECT_FALSE(after->hasFocus());
    EXPECT_EQ(frame->Memo1->toPlainText(), QStringLiteral("123\n456"));
}
