// The grid's incremental search and find dialog.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "UiFixtures.h"
#include "support/RecordingDialogs.h"
#include "ui/DBGrid.h"
#include "ui/GridFindDialog.h"
#include "ui/GridSearch.h"

using namespace uitest;

namespace {

// ---------------------------------------------------------------- search

class GridSearchTest : public ::testing::Test {
protected:
    // The rows are chosen so that prefixes overlap: three bill codes start with 88, three sites
    // start with 上海, and one site differs from a typed abc only in case.
    std::unique_ptr<kv::ClientDataSet> ds = goods({{"880000000001", "上海浦东新区", 10, 1, ""},
                                                   {"880000000002", "北京朝阳网点", 20, 1, ""},
                                                   {"770000000003", "上海嘉定区", 30, 1, ""},
                                                   {"880000000104", "上海宝山区", 40, 1, ""},
                                                   {"990000000005", "Abc网点", 50, 1, ""}});
    kv::DataSource source;
    kv::DBGrid grid;
    kvtest::DialogsScope dialogs;

    // The grid is shown, activated and focused so that the key and input-method events below reach
    // a live grid.
    void SetUp() override
    {
        grid.setColumns({{"BILL_CODE", "单号", 100}, {"DISPATCH_SITE", "派件网点", 100}, {"WEIGHT", "重量", 60}});
        source.setDataSet(ds.get());
        grid.setDataSource(&source);
        grid.resize(400, 300);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        grid.activateWindow();
        grid.setFocus();
    }

    QString current(const char *field) const { return ds->fieldByName(QString::fromLatin1(field))->asString(); }
    // Looks up the search object attached to this grid; the first test asserts that it exists.
    kv::GridSearch *search() const { return kv::GridSearch::of(&grid); }
    void focusColumn(const char *field) { grid.setSelectedField(QString::fromLatin1(field)); }
};

TEST_F(GridSearchTest, TypingInAReadOnlyGridMovesToTheFirstRowStartingWithTheText)
{
    ASSERT_NE(search(), nullptr);
    // The search is on for the grid as set up here, with no operations allowed.
    EXPECT_TRUE(search()->incrementalActive());
    focusColumn("BILL_CODE");
    // 8800000001 is not a prefix of 880000000001, whose tenth character is 0, so the first match
    // is 880000000104.
    QTest::keyClicks(&grid, QStringLiteral("8800000001"));
    EXPECT_EQ(current("BILL_CODE"), QStringLiteral("880000000104"));
    EXPECT_EQ(search()->searchText(), QStringLiteral("8800000001"));
    // A key that matches no row is refused: the text and the row stay.
    QTest::keyClick(&grid, Qt::Key_9);
    EXPECT_EQ(search()->searchText(), QStringLiteral("8800000001"));
    EXPECT_EQ(current("BILL_CODE"), QStringLiteral("880000000104"));
    // Backspace widens the search again: the first row starting with the shorter text.
    QTest::keyClick(&grid, Qt::Key_Backspace);
    QTest::keyClick(&grid, Qt::Key_Backspace);
    // Two backspaces leave 88000000, which the first row already starts with.
    EXPECT_EQ(search()->searchText(), QStringLiteral("88000000"));
    EXPECT_EQ(current("BILL_CODE"), QStringLiteral("880000000001"));
}

TEST_F(GridSearchTest, SearchesTheFocusedColumnIgnoringCaseAndGoesOnWithCtrlEnter)
{
    focusColumn("DISPATCH_SITE");
    // abc matches Abc网点 only because case is ignored.
    QTest::keyClicks(&grid, QStringLiteral("abc"));
    EXPECT_EQ(current("BILL_CODE"), QStringLiteral("990000000005"));
    QTest::keyClick(&grid, Qt::Key_Escape);
    EXPECT_TRUE(search()->searchText().isEmpty());

    // Chinese arrives through the input method.
    QInputMethodEvent im;
    // 上海 starts rows 0, 2 and 3. The commit lands on row 0, Ctrl+Enter steps forward through the
    // others, and Shift turns the step back.
    im.setCommitString(QStringLiteral("上海"));
    QApplication::sendEvent(&grid, &im);
    EXPECT_EQ(current("BILL_CODE"), QStringLiteral("880000000001"));
    QTest::keyClick(&grid, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(current("BILL_CODE"), QStringLiteral("770000000003"));
    QTest::keyClick(&grid, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(current("BILL_CODE"), QStringLiteral("880000000104"));
    QTest::keyClick(&grid, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(current("BILL_CODE"), QStringLiteral("770000000003"));
    // Moving away ends the search.
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_TRUE(search()->searchText().isEmpty());
}

TEST_F(GridSearchTest, AnEditableGridKeepsItsKeysForEditing)
{
    // Allowing updates turns incremental search off; type() then reports false and leaves the
    // cursor where it was.
    grid.setAllowedOperations(kv::GridOperation::Update);
    EXPECT_FALSE(search()->incrementalActive());
    focusColumn("BILL_CODE");
    const QString before = current("BILL_CODE");
    EXPECT_FALSE(search()->type(QStringLiteral("99")));
    EXPECT_EQ(current("BILL_CODE"), before);
}

TEST_F(GridSearchTest, CtrlFOpensTheFindDialogWhichFindsCellByCell)
{
    QTest::keyClick(&grid, Qt::Key_F, Qt::ControlModifier);
    // The Ctrl+F key created the dialog, and the search hands it out here.
    kv::GridFindDialog *dialog = search()->findDialog();
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->columnBox()->count(), 4); // every column, then each visible one
    // 嘉定 is found in the site column, so the current cell moves to column 1 of the 770000000003
    // row.
    dialog->textEdit()->setText(QStringLiteral("嘉定"));
    dialog->findNextButton()->click();
    EXPECT_EQ(current("BILL_CODE"), QStringLiteral("770000000003"));
    EXPECT_EQ(grid.currentIndex().column(), 1);

    // Whole cell, one column, with case.
    dialog->textEdit()->setText(QStringLiteral("abc网点"));
    dialog->matchBox()->setCurrentIndex(dialog->matchBox()->findData(int(kv::GridFindOptions::Match::WholeCell)));
    dialog->caseBox()->setChecked(true);
    // With case on, abc网点 does not equal Abc网点, so findNext fails and a not-found message quotes
    // the text.
    EXPECT_FALSE(dialog->findNext());
    EXPECT_EQ(dialogs->last().text, QStringLiteral("找不到“abc网点”。"));
    dialog->caseBox()->setChecked(false);
    EXPECT_TRUE(dialog->findNext());
    EXPECT_EQ(current("BILL_CODE"), QStringLiteral("990000000005"));
}

TEST(GridFind, CellsInShownOrderWithDirectionAndWrap)
{
    // Three rows, with the weight column declared hidden by its false flag, so its values 1, 2 and
    // 3 never match.
    auto ds = goods({{"A1", "x", 1, 1, ""}, {"B2", "a1", 2, 1, ""}, {"C3", "y", 3, 1, ""}});
    kv::DataSource source;
    source.setDataSet(ds.get());
    kv::DBGrid grid;
    grid.setColumns({{"BILL_CODE", "单号", 60}, {"DISPATCH_SITE", "网点", 60}, {"WEIGHT", "重量", 60, false}});
    grid.setDataSource(&source);
    const QAbstractItemModel *m = grid.model();
    kv::GridFindOptions o;
    o.text = QStringLiteral("1");
    // From the first cell: "a1" in row 1 comes before "A1"'s own row again.
    QModelIndex found = kv::findInGrid(grid, o, m->index(0, 0));
    EXPECT_EQ(found, m->index(1, 1));
    // Down stops at the end; All starts again at the top.
    o.direction = kv::GridFindOptions::Direction::Down;
    // After (1,1) no visible cell holds 1, because C3 and y do not.
    EXPECT_FALSE(kv::findInGrid(grid, o, m->index(1, 1)).isValid());
    o.direction = kv::GridFindOptions::Direction::All;
    EXPECT_EQ(kv::findInGrid(grid, o, m->index(1, 1)), m->index(0, 0));
    o.direction = kv::GridFindOptions::Direction::Up;
    EXPECT_EQ(kv::findInGrid(grid, o, m->index(1, 1)), m->index(0, 0));
    // A hidden column is not searched; a single column only.
    o.text = QStringLiteral("3");
    o.direction = kv::GridFindOptions::Direction::All;
    // An invalid start searches from the top, and C3 at (2,0) is the only visible cell holding 3.
    EXPECT_EQ(kv::findInGrid(grid, o, {}), m->index(2, 0));
    o.logicalColumn = 1;
    EXPECT_FALSE(kv::findInGrid(grid, o, {}).isValid());
    o.text = QStringLiteral("A");
    o.match = kv::GridFindOptions::Match::FromStart;
    // FromStart in column 1 still ignores case, so a1 starts with A.
    EXPECT_EQ(kv::findInGrid(grid, o, {}), m->index(1, 1));
}

} // namespace
