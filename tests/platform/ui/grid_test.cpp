/*
 * Tests DBGrid bound to goods data through a DataSource. The current row and the dataset cursor
 * follow each other, title clicks sort by one or several columns, footers keep sums and counts
 * through changes, and keys obey the allowed operations. Each fixture test calls GridTest::open
 * first; it builds the columns with their footers and shows the grid, since several checks read
 * on-screen geometry. The last two tests use SumList directly and a grid built inline to check the
 * width of a date column.
 */
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "UiFixtures.h"
#include "support/RecordingDialogs.h"
#include "ui/DBGrid.h"

using namespace kv;
using namespace uitest;

namespace {

Field *fld(DataSet &ds, const char *name) { return ds.fieldByName(QString::fromLatin1(name)); }

// Footer cell makers: a fixed label, a sum of the column's field, and the record count, with the
// grid filling in the values.
GridFooter text(const char *t) { return {Qt::AlignLeft, FooterValueType::StaticText, QString::fromUtf8(t)}; }
GridFooter sum() { return {Qt::AlignRight, FooterValueType::Sum, {}}; }
GridFooter count() { return {Qt::AlignCenter, FooterValueType::RecordCount, {}}; }

// A shown grid over a goods dataset with the entry window's kind of columns.
class GridTest : public ::testing::Test {
protected:
    // Binds the rows and sets two footer rows, labels in row 0 and values in row 1. It makes every
    // title a button so that title clicks sort, and it waits until the grid is exposed.
    void open(std::initializer_list<Good> rows)
    {
        ds = goods(rows);
        source.setDataSet(ds.get());
        grid.setDataSource(&source);
        grid.setFooterRowCount(2);
        grid.setColumns({{"BILL_CODE", "货单号", 79, true, false, false, {text("记录数"), count()}},
                         {"DISPATCH_SITE", "派件网点", 114},
                         {"WEIGHT", "重量", 80, true, false, false, {text("重量"), sum()}},
                         {"PIECE_NUMBER", "件数", 88, true, false, false, {text("件数"), sum()}},
                         {"BL_RECORD_AUDITOR", "入帐标识", 80, true, true, true}});
        for (GridColumn *c : grid.columns())
            c->setTitleButton(true);
        grid.resize(500, 300);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }

    // Footer text of the column bound to field, at footer row row.
    QString footer(const char *field, int row) { return grid.footerText(grid.columnByField(field), row); }

    // The weight sum worked out afresh from the dataset.
    QString weightSum()
    {
        double s = 0;
        const int f = fld(*ds, "WEIGHT")->index();
        for (int r = 0; r < ds->recordCount(); ++r)
            s += ds->valueAt(r, f).toDouble();
        return QString::number(s, 'g', 15);
    }

    // Members are destroyed in reverse order, so grid goes before source and ds.
    std::unique_ptr<ClientDataSet> ds;
    DataSource source;
    DBGrid grid;
    kvtest::DialogsScope dialogs;
};

} // namespace

TEST_F(GridTest, CurrentRowFollowsTheDataSetBothWays)
{
    open({{"B1", "A", 1, 1, ""}, {"B2", "A", 2, 1, ""}, {"B3", "A", 3, 1, ""}});
    // recNo counts from 1, so record 3 is grid row 2, and grid row 0 is record 1.
    ds->setRecNo(3);
    EXPECT_EQ(grid.currentIndex().row(), 2);
    grid.setCurrentIndex(grid.model()->index(0, 1));
    EXPECT_EQ(ds->recNo(), 1);

    // Leaving a row whose post is refused keeps the grid on that row, still in edit.
    ds->edit();
    fld(*ds, "WEIGHT")->setAsFloat(9);
    // A beforePost that aborts silently makes the post fail, so the row change is refused.
    ds->beforePost = [](DataSet &) { abortSilently(); };
    grid.setCurrentIndex(grid.model()->index(2, 1));
    EXPECT_EQ(ds->state(), DataSetState::Edit);
    EXPECT_EQ(ds->recNo(), 1);
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_TRUE(dialogs->messages.isEmpty()) << "a silent abort shows nothing";

    // Once the post goes through, the grid moves on.
    ds->beforePost = nullptr;
    grid.setCurrentIndex(grid.model()->index(2, 1));
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    EXPECT_EQ(ds->recNo(), 3);
}

TEST_F(GridTest, LeavingAnInsertedRowLandsOnTheRowClicked)
{
    open({{"B1", "A", 1, 1, ""}, {"B2", "A", 2, 1, ""}, {"B3", "A", 3, 1, ""}, {"B4", "A", 4, 1, ""}});
    ds->setRecNo(2);
    ds->insert(); // shown as row 1; B2..B4 move one down in the grid
    fld(*ds, "BILL_CODE")->setAsString("N1");
    fld(*ds, "PIECE_NUMBER")->setAsInteger(1);
    EXPECT_EQ(grid.currentIndex().row(), 1);
    // Grid row 3 is B3 while N1 sits at row 1; the post must not shift the target, so the cursor
    // ends on B3 and N1 stays second.
    grid.setCurrentIndex(grid.model()->index(3, 0)); // B3 as the grid shows it
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    EXPECT_EQ(fld(*ds, "BILL_CODE")->asString(), QStringLiteral("B3"));
    EXPECT_EQ(bills(*ds), (QStringList{"B1", "N1", "B2", "B3", "B4"}));
}

// Title clicks mark and sort; Ctrl adds a column to the sort; marks keep the order of marking.
TEST_F(GridTest, TitleClicksSortAndCtrlAddsColumns)
{
    open({{"B1", "杭州", 50, 1, ""}, {"B2", "上海", 40, 2, ""}, {"B3", "杭州", 30, 3, ""}, {"B4", "上海", 40, 4, ""}});
    GridColumn *bill = grid.columnByField("BILL_CODE");
    GridColumn *site = grid.columnByField("DISPATCH_SITE");
    GridColumn *weight = grid.columnByField("WEIGHT");
    int titleClicks = 0;
    QObject::connect(&grid, &DBGrid::titleBtnClick, [&] { ++titleClicks; });

    struct Case {
        GridColumn *column;
        bool ctrl;
        QList<GridColumn *> marked;
        QList<SortMarker> markers;
        QStringList order;
    };
    // Down marks ascending order in these cases. Sites put 杭州 first, and Ctrl+weight then orders
    // within each site: B3 (30) before B1 (50), with the 40/40 tie of B2 and B4 kept. A second
    // Ctrl click flips weight to Up, and Ctrl on site flips it so 上海 comes first. A plain click on
    // bill drops the other marks, and repeating it reverses the order.
    const std::vector<Case> cases = {
        // Sites in pinyin order: 杭州 (hang) before 上海 (shang).
        {site, false, {site}, {SortMarker::Down}, {"B1", "B3", "B2", "B4"}},
        {weight, true, {site, weight}, {SortMarker::Down, SortMarker::Down}, {"B3", "B1", "B2", "B4"}},
        {weight, true, {site, weight}, {SortMarker::Down, SortMarker::Up}, {"B1", "B3", "B2", "B4"}},
        {site, true, {site, weight}, {SortMarker::Up, SortMarker::Up}, {"B2", "B4", "B1", "B3"}},
        {bill, false, {bill}, {SortMarker::Down}, {"B1", "B2", "B3", "B4"}},
        {bill, false, {bill}, {SortMarker::Up}, {"B4", "B3", "B2", "B1"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case &c = cases[i];
        grid.titleClick(c.column, c.ctrl ? Qt::ControlModifier : Qt::NoModifier);
        EXPECT_EQ(grid.sortMarkedColumns(), c.marked);
        for (int k = 0; k < c.marked.size(); ++k)
            EXPECT_EQ(c.marked[k]->sortMarker(), c.markers[k]);
        EXPECT_EQ(bills(*ds), c.order);
        // The grid's model must show the same order as the dataset.
        EXPECT_EQ(modelColumn(*grid.model(), bill->logicalIndex()), c.order);
    }
    // Each case fired titleBtnClick once.
    EXPECT_EQ(titleClicks, int(cases.size()));
    EXPECT_EQ(site->sortMarker(), SortMarker::None) << "a plain click drops the other marks";

    // A title that is not a button does nothing.
    weight->setTitleButton(false);
    grid.titleClick(weight, Qt::NoModifier);
    EXPECT_EQ(grid.sortMarkedColumns(), QList<GridColumn *>{bill});
    EXPECT_EQ(titleClicks, int(cases.size()));

    // A sort handler takes over the sorting.
    int handled = 0;
    // The handler is called instead of the built-in sort, so the rows keep the last case's order,
    // B4 down to B1.
    grid.setSortHandler([&](DBGrid &, DataSet &) { ++handled; });
    grid.titleClick(site, Qt::NoModifier);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(bills(*ds), (QStringList{"B4", "B3", "B2", "B1"}));
}

TEST_F(GridTest, MouseClicksOnTitlesCarryTheCtrlKey)
{
    open({{"B1", "杭州", 50, 1, ""}, {"B2", "上海", 40, 2, ""}, {"B3", "杭州", 30, 3, ""}});
    QHeaderView *header = grid.horizontalHeader();
    // Clicks the middle of the title section in header-viewport coordinates, so the header's own
    // mouse handling runs.
    auto clickTitle = [&](const char *field, Qt::KeyboardModifiers mods) {
        const int logical = grid.columnByField(field)->logicalIndex();
        const QPoint at(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, mods, at);
    };
    clickTitle("DISPATCH_SITE", Qt::NoModifier);
    clickTitle("WEIGHT", Qt::ControlModifier);
    EXPECT_EQ(grid.sortMarkedColumns().size(), 2);
    // Site first, then Ctrl+weight within 杭州: B3 (30) before B1 (50).
    EXPECT_EQ(bills(*ds), (QStringList{"B3", "B1", "B2"})); // 杭州 (hang) before 上海 (shang)
    clickTitle("WEIGHT", Qt::NoModifier);
    // A plain click keeps only the clicked column marked.
    EXPECT_EQ(grid.sortMarkedColumns().size(), 1);
}

// Footers: sums and the record count over every record, kept right through posts, deletes,
// sorts and runs with disabled controls.
TEST_F(GridTest, FootersSumAndCountThroughChanges)
{
    // Pieces start at 1 + 2 + 3 = 6; footer row 0 holds the labels, and columns without footers
    // show nothing.
    open({{"B1", "A", 50, 1, ""}, {"B2", "B", 40.5, 2, ""}, {"B3", "A", 30, 3, ""}});
    EXPECT_EQ(footer("BILL_CODE", 0), QStringLiteral("记录数"));
    EXPECT_EQ(footer("WEIGHT", 0), QStringLiteral("重量"));
    EXPECT_EQ(footer("DISPATCH_SITE", 1), QString());

    struct Step {
        const char *what;
        std::function<void()> act;
        QString count, pieces;
    };
    // Expected counts and piece sums: the post adds N1 (4 pieces, so 10), the edit raises B1 from
    // 1 to 7 (16), and deleting record 2 removes B2 (2 pieces, so 14). The sort and the weight
    // edit change neither.
    const std::vector<Step> steps = {
        {"opened", [] {}, "3", "6"},
        {"an append being typed counts nothing yet",
         [&] { ds->append(); fld(*ds, "BILL_CODE")->setAsString("N1"); fld(*ds, "WEIGHT")->setAsFloat(10.25);
               fld(*ds, "PIECE_NUMBER")->setAsInteger(4); }, "3", "6"},
        {"posted", [&] { ds->post(); }, "4", "10"},
        {"an edit", [&] { ds->first(); ds->edit(); fld(*ds, "WEIGHT")->setAsFloat(1); fld(*ds, "PIECE_NUMBER")->setAsInteger(7); ds->post(); }, "4", "16"},
        {"a delete", [&] { ds->setRecNo(2); ds->deleteRecord(); }, "3", "14"},
        {"a sort", [&] { grid.titleClick(grid.columnByField("WEIGHT")); }, "3", "14"},
        {"an edit in sorted rows", [&] { ds->first(); ds->edit(); fld(*ds, "WEIGHT")->setAsFloat(100); ds->post(); }, "3", "14"},
        {"a run with controls disabled",
         [&] { ds->disableControls(); ds->first(); ds->deleteRecord(); ds->append(); fld(*ds, "BILL_CODE")->setAsString("N2");
               // The post in sorted rows re-sorts by weight, so first() here was N1 (10.25, 4
               // pieces), giving 14 - 4 + 2 = 12. The filter then keeps B3 (3) and B1 (7), giving
               // 2 and 10.
               fld(*ds, "WEIGHT")->setAsFloat(2); fld(*ds, "PIECE_NUMBER")->setAsInteger(2); ds->post(); ds->enableControls(); },
         "3", "12"},
        {"a filter", [&] { ds->setFilter("WEIGHT > 5"); ds->setFiltered(true); }, "2", "10"},
        {"closed", [&] { ds->close(); }, "0", "0"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(footer("BILL_CODE", 1), s.count);
        EXPECT_EQ(footer("PIECE_NUMBER", 1), s.pieces);
        // The weight footer is compared with a fresh sum at each step, so a stale kept sum would
        // show.
        EXPECT_EQ(footer("WEIGHT", 1), weightSum());
    }
}

TEST_F(GridTest, FooterCellsStayUnderTheirColumns)
{
    open({{"B1", "A", 50, 1, ""}});
    // A narrow grid forces horizontal scrolling, and processEvents lets the layout settle before
    // geometry is read.
    grid.resize(260, 200);
    QApplication::processEvents();
    QHeaderView *header = grid.horizontalHeader();
    // A footer cell is aligned when its left edge, mapped to grid coordinates, meets the left edge
    // of the header section and both have the same width.
    auto aligned = [&](const char *field) {
        GridColumn *c = grid.columnByField(field);
        const QRect cell = grid.footerCellRect(c, 1);
        const QPoint footerAt = grid.footerWidget()->mapTo(&grid, cell.topLeft());
        const QPoint headerAt = header->viewport()->mapTo(&grid, QPoint(header->sectionViewportPosition(c->logicalIndex()), 0));
        return footerAt.x() == headerAt.x() && cell.width() == header->sectionSize(c->logicalIndex());
    };
    // The footer sits right under the rows, over the horizontal scroll bar.
    EXPECT_EQ(grid.footerWidget()->geometry().top(), grid.viewport()->geometry().bottom() + 1);
    EXPECT_TRUE(aligned("WEIGHT"));
    grid.columnByField("WEIGHT")->setWidth(150);
    QApplication::processEvents();
    EXPECT_TRUE(aligned("WEIGHT"));
    EXPECT_EQ(grid.footerCellRect(grid.columnByField("WEIGHT"), 0).width(), 150);
    // Moving the column must move its footer cell along with it.
    grid.moveColumn(2, 0);
    EXPECT_EQ(grid.column(0)->fieldName(), QStringLiteral("WEIGHT"));
    EXPECT_TRUE(aligned("WEIGHT"));
    EXPECT_TRUE(aligned("BILL_CODE"));
    // Scrolling must move the footer cells together with the header sections.
    grid.horizontalScrollBar()->setValue(120);
    EXPECT_TRUE(aligned("PIECE_NUMBER"));
    EXPECT_TRUE(aligned("BILL_CODE"));
    // A hidden column gets an empty footer rect, and the others stay aligned.
    grid.columnByField("DISPATCH_SITE")->setVisible(false);
    EXPECT_TRUE(grid.footerCellRect(grid.columnByField("DISPATCH_SITE"), 0).isEmpty());
    EXPECT_TRUE(aligned("PIECE_NUMBER"));
}

TEST_F(GridTest, LastRowIsReachableAboveTheFooters)
{
    std::initializer_list<Good> none = {};
    open(none);
    for (int i = 0; i < 100; ++i) {
        ds->append();
        fld(*ds, "BILL_CODE")->setAsString(QString::number(i));
        fld(*ds, "PIECE_NUMBER")->setAsInteger(1);
        ds->post();
    }
    // After scrolling to the bottom, row 99 must lie wholly inside the viewport, and rows keep the
    // default height.
    grid.scrollToBottom();
    QApplication::processEvents();
    const QRect last = grid.visualRect(grid.model()->index(99, 0));
    EXPECT_TRUE(grid.viewport()->rect().contains(last)) << "the last row is not hidden under the footer";
    EXPECT_EQ(grid.verticalHeader()->sectionSize(50), grid.defaultRowHeight());
}

TEST_F(GridTest, EnterActsAsTabOverVisibleColumns)
{
    open({{"B1", "A", 1, 1, ""}, {"B2", "A", 2, 1, ""}});
    // With the site column hidden, Enter steps BILL_CODE, WEIGHT, PIECE_NUMBER, BL_RECORD_AUDITOR,
    // and keypad Enter counts the same as Return.
    grid.columnByField("DISPATCH_SITE")->setVisible(false);
    grid.setFocus();
    grid.setCurrentIndex(grid.model()->index(0, grid.columnByField("BILL_CODE")->logicalIndex()));
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_EQ(grid.selectedColumn()->fieldName(), QStringLiteral("WEIGHT"));
    QTest::keyClick(&grid, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_EQ(grid.selectedColumn()->fieldName(), QStringLiteral("BL_RECORD_AUDITOR"));
    QTest::keyClick(&grid, Qt::Key_Return); // past the last column: the next row's first
    EXPECT_EQ(grid.selectedColumn()->fieldName(), QStringLiteral("BILL_CODE"));
    EXPECT_EQ(ds->recNo(), 2);
    // Field names match regardless of case, and a hidden column cannot be selected.
    EXPECT_TRUE(grid.setSelectedField("piece_number"));
    EXPECT_EQ(grid.selectedColumn()->fieldName(), QStringLiteral("PIECE_NUMBER"));
    EXPECT_FALSE(grid.setSelectedField("DISPATCH_SITE")) << "hidden";
}

// The grid only inserts, appends and deletes what its allowed operations permit.
TEST_F(GridTest, KeysFollowTheAllowedOperations)
{
    open({{"B1", "A", 1, 1, ""}, {"B2", "A", 2, 1, ""}});
    grid.setFocus();
    ds->last();
    // No operations are allowed yet, so Ctrl+Delete, Insert and Down on the last row leave two
    // browsed records.
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    QTest::keyClick(&grid, Qt::Key_Insert);
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(ds->recordCount(), 2);
    EXPECT_EQ(ds->state(), DataSetState::Browse);

    grid.setAllowedOperations(GridOperation::Delete | GridOperation::Append);
    // The answer is queued before the key because the delete asks a question first: Cancel keeps
    // the record, and Ok deletes B2 at the cursor.
    dialogs->answers.enqueue(Dialogs::Cancel);
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(ds->recordCount(), 2);
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_EQ(dialogs->last().icon, Dialogs::Icon::Question);
    dialogs->answers.enqueue(Dialogs::Ok);
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(bills(*ds), QStringList{"B1"});

    // With Append allowed, Down on the only row adds a second grid row as an insert, and Escape
    // cancels it.
    QTest::keyClick(&grid, Qt::Key_Down); // on the last row: a new record
    EXPECT_EQ(ds->state(), DataSetState::Insert);
    EXPECT_EQ(grid.model()->rowCount(), 2);
    EXPECT_EQ(grid.currentIndex().row(), 1);
    QTest::keyClick(&grid, Qt::Key_Escape);
    EXPECT_EQ(ds->state(), DataSetState::Browse);
    EXPECT_EQ(grid.model()->rowCount(), 1);

    QTest::keyClick(&grid, Qt::Key_Insert);
    EXPECT_EQ(ds->state(), DataSetState::Browse) << "insert is not allowed";
}

TEST_F(GridTest, CellEditsWriteTheFieldWhenUpdatesAreAllowed)
{
    open({{"B1", "A", 1, 1, ""}, {"B2", "A", 2, 1, "0"}});
    QAbstractItemModel *m = grid.model();
    const int weight = grid.columnByField("WEIGHT")->logicalIndex();
    const int posted = grid.columnByField("BL_RECORD_AUDITOR")->logicalIndex();
    // Cells are read-only until Update is allowed.
    EXPECT_FALSE(m->flags(m->index(0, weight)) & Qt::ItemIsEditable);
    grid.setAllowedOperations(GridOperation::Update);
    EXPECT_TRUE(m->flags(m->index(0, weight)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->flags(m->index(0, posted)) & Qt::ItemIsUserCheckable) << "declared read-only";
    // setData goes through the field: 33.5 starts an edit and is written, while abc fails, shows
    // one conversion message and leaves 33.5.
    EXPECT_TRUE(m->setData(m->index(1, weight), QStringLiteral("33.5")));
    EXPECT_EQ(ds->state(), DataSetState::Edit);
    EXPECT_EQ(fld(*ds, "WEIGHT")->asFloat(), 33.5);
    EXPECT_FALSE(m->setData(m->index(1, weight), QStringLiteral("abc")));
    ASSERT_EQ(dialogs->messages.size(), 1) << "the conversion error is shown";
    EXPECT_EQ(fld(*ds, "WEIGHT")->asFloat(), 33.5);
}

TEST_F(GridTest, MultiTitlesAddHeaderLevels)
{
    open({{"B1", "A", 1, 1, ""}});
    const int plain = grid.horizontalHeader()->sizeHint().height();
    // With multi titles on, '|' splits a title into a shared upper band and the column's own lower
    // level, which makes the header taller.
    grid.setUseMultiTitle(true);
    grid.columnByField("WEIGHT")->setTitle(QStringLiteral("合计|重量"));
    grid.columnByField("PIECE_NUMBER")->setTitle(QStringLiteral("合计|件数"));
    EXPECT_GT(grid.horizontalHeader()->sizeHint().height(), plain);
    grid.horizontalHeader()->viewport()->repaint(); // paints the grouped band without trouble
}

TEST_F(GridTest, SelectionOfSeveralRowsAndItsClearing)
{
    open({{"B1", "A", 1, 1, ""}, {"B2", "A", 2, 1, ""}, {"B3", "A", 3, 1, ""}});
    QItemSelectionModel *sel = grid.selectionModel();
    // Rows 0 and 2 are selected without row 1, and selectedRows reports them by grid row.
    sel->select(grid.model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sel->select(grid.model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(grid.selectedRows(), (QList<int>{0, 2}));
    grid.clearSelectedRows();
    EXPECT_TRUE(grid.selectedRows().isEmpty());
}

// Sums are worked out once per change: a sort only re-orders the same rows and keeps them, a
// single post or delete adjusts them, and anything else has them worked out again when asked.
TEST(SumList, KeepsItsSumsThroughReordersAndSinglePosts)
{
    // Sums start at 50 + 40 + 30 = 120 for weight and 6 for pieces; field names match regardless
    // of case.
    auto ds = goods({{"B1", "A", 50, 1, ""}, {"B2", "B", 40, 2, ""}, {"B3", "A", 30, 3, ""}});
    SumList sums;
    sums.setDataSet(ds.get());
    sums.setFields({QStringLiteral("WEIGHT"), QStringLiteral("piece_number")});
    EXPECT_EQ(sums.sum(QStringLiteral("weight")), 120);
    ASSERT_TRUE(sums.isValid());

    // beginReorder and endReorder bracket a change that only reorders rows, so the sums stay
    // valid.
    sums.beginReorder();
    ds->setIndexFieldNames(QStringLiteral("WEIGHT"));
    sums.endReorder();
    EXPECT_TRUE(sums.isValid()) << "a sort keeps the sums";

    ds->first();
    ds->edit();
    fld(*ds, "PIECE_NUMBER")->setAsInteger(10);
    ds->post(); // in sorted rows a post re-reads the order: worked out again
    // Sorted by weight, first() was B3 (30, 3 pieces), and setting 10 gives 1 + 2 + 10 = 13.
    EXPECT_EQ(sums.sum(QStringLiteral("PIECE_NUMBER")), 13);

    ds->setIndexFieldNames(QString());
    // Back in insertion order with fresh sums, last() is B3, and raising its weight from 30 to 31
    // gives 121.
    sums.recompute();
    ds->last();
    ds->edit();
    fld(*ds, "WEIGHT")->setAsFloat(31);
    ds->post();
    EXPECT_TRUE(sums.isValid()) << "a single post adjusts the sums";
    EXPECT_EQ(sums.sum(QStringLiteral("WEIGHT")), 121);
    ds->first();
    ds->deleteRecord();
    EXPECT_TRUE(sums.isValid()) << "so does a single delete";
    // Deleting B1 (50, 1 piece) leaves 121 - 50 = 71 and 2 + 10 = 12.
    EXPECT_EQ(sums.sum(QStringLiteral("WEIGHT")), 71);
    EXPECT_EQ(sums.sum(QStringLiteral("PIECE_NUMBER")), 12);

    // This filter inside the bracket drops rows: only B2 (40) passes WEIGHT > 35, so the sum
    // becomes 40 rather than the kept 71.
    sums.beginReorder();
    ds->setFilter(QStringLiteral("WEIGHT > 35"));
    ds->setFiltered(true); // fewer rows: not a re-order
    sums.endReorder();
    EXPECT_EQ(sums.sum(QStringLiteral("WEIGHT")), 40);
}

// A date column declared as narrow as the older screens had it shows its whole date and time;
// a width the user sets afterwards is kept.
TEST(GridDateColumn, IsWideEnoughForItsDateAndTimeUntilTheUserNarrowsIt)
{
    ClientDataSet ds;
    ds.createDataSet({{QStringLiteral("BILL_CODE"), FieldType::String, 20}, {QStringLiteral("SEND_DATE"), FieldType::DateTime}});
    ds.append();
    fld(ds, "BILL_CODE")->setAsString(QStringLiteral("880000000001"));
    fld(ds, "SEND_DATE")->setAsDateTime(QDateTime(QDate(2026, 12, 13), QTime(18, 45, 7)));
    ds.post();
    DataSource source;
    source.setDataSet(&ds);
    DBGrid grid;
    // Both columns are declared 65 wide; only the date column is widened to fit its text.
    grid.setColumns({{"BILL_CODE", "单号", 65}, {"SEND_DATE", "寄件日期", 65}});
    grid.setDataSource(&source);
    grid.resize(600, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

    GridColumn *date = grid.columnByField(QStringLiteral("SEND_DATE"));
    const QString shown = grid.model()->index(0, date->logicalIndex()).data(Qt::DisplayRole).toString();
    ASSERT_TRUE(shown.startsWith(QStringLiteral("2026-12-13"))) << shown.toStdString();
    EXPECT_GT(date->width(), grid.fontMetrics().horizontalAdvance(shown));
    EXPECT_EQ(grid.columnByField(QStringLiteral("BILL_CODE"))->width(), 65) << "other columns keep their width";

    // A width set afterwards survives binding the dataset again.
    date->setWidth(50);
    source.setDataSet(nullptr);
    source.setDataSet(&ds);
    EXPECT_EQ(date->width(), 50);
}
