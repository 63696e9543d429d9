/*
 * Tests DataSetModel against a ClientDataSet built by goods(): a scripted sequence of dataset
 * operations checks the bill codes shown in column 0 after each step, while
 * QAbstractItemModelTester checks the model's consistency throughout. ModelTesterScope installs a
 * message handler that gathers the tester's warnings into a file-wide list, so tester complaints
 * fail the test instead of only being logged. Further tests cover reads while controls are
 * disabled, the default one-column-per-field layout with cell text and alignment, and check-box
 * columns that write "1" and "0" only once the model is editable.
 */
#include <QAbstractItemModelTester>
#include <functional>
#include <gtest/gtest.h>

#include "UiFixtures.h"
#include "ui/DataSetModel.h"

using namespace kv;
using namespace uitest;

namespace {

// Global because a Qt message handler is a plain function pointer that cannot carry state; it is
// cleared by each ModelTesterScope constructor, so only one scope should be alive at a time.
QStringList g_modelTestFailures;

// Keeps each non-debug message of the qt.modeltest category and drops everything else without
// passing it on to the previously installed handler.
void collectModelTestFailures(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The category pointer can be null, so it is tested before being wrapped in a QByteArray.
    if (type != QtDebugMsg && context.category && QByteArray(context.category) == "qt.modeltest")
        g_modelTestFailures << message;
}

// Runs the model's own consistency checks alongside a test and reports what they found.
class ModelTesterScope {
public:
    // The tester is created after the dataset is attached, so its first checks already see the
    // populated model.
    explicit ModelTesterScope(QAbstractItemModel *model)
    {
        g_modelTestFailures.clear();
        // The handler is installed before the tester exists, so complaints raised while the tester
        // first inspects the model are caught too.
        m_previous = qInstallMessageHandler(collectModelTestFailures);
        // Warning mode reports a broken rule as a qWarning in qt.modeltest instead of aborting,
        // which is what the handler collects.
        m_tester = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    ~ModelTesterScope()
    {
        // The tester goes first, so anything it reports while detaching still reaches the
        // collector before the previous handler is restored.
        m_tester.reset();
        qInstallMessageHandler(m_previous);
    }
    // Returns a copy, so later clears do not change a list a test already holds.
    QStringList failures() const { return g_modelTestFailures; }

private:
    QtMessageHandler m_previous = nullptr;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

// Looks up a field by Latin-1 name; callers use the returned pointer directly.
Field *fld(DataSet &ds, const char *name) { return ds.fieldByName(QString::fromLatin1(name)); }

// One scripted action, with its label passed to SCOPED_TRACE so a failure names the step.
struct Step {
    const char *what;
    std::function<void(ClientDataSet &)> act;
    QStringList shown; // the bill codes the model shows afterwards, in order
};

} // namespace

// Every change a window makes to its dataset reaches the views in the order the rows really
// take, with the record being inserted shown where the dataset will put it; the model's own
// consistency checks run throughout.
TEST(DataSetModel, FollowsEveryChangeOfTheDataSet)
{
    // Weights 50, 40, 30, 45 and 35 decide the order once the dataset is sorted on WEIGHT later
    // on.
    auto ds = goods({{"B1", "杭州", 50, 1, "1"}, {"B2", "上海", 40, 2, "0"}, {"B3", "杭州", 30, 1, ""},
                     {"B4", "上海", 45, 3, ""}, {"B5", "北京", 35, 1, ""}});
    DataSetModel model;
    // Only two columns are declared, so column 0 is BILL_CODE, the column modelColumn reads.
    model.setColumns({{QStringLiteral("BILL_CODE"), QStringLiteral("单号")},
                      {QStringLiteral("WEIGHT"), QStringLiteral("重量")}});
    model.setDataSet(ds.get());
    ModelTesterScope tester(&model);

    // Fills the fields a new record needs before it is posted; PIECE_NUMBER is always 1.
    auto setBill = [](ClientDataSet &d, const char *bill, double weight) {
        fld(d, "BILL_CODE")->setAsString(QString::fromLatin1(bill));
        fld(d, "WEIGHT")->setAsFloat(weight);
        fld(d, "PIECE_NUMBER")->setAsInteger(1);
    };
    // The steps share one dataset and build on each other. recNo is 1-based, so setRecNo(2) puts
    // N2 before B2. After the sort, weights 30, 35, 45, 50 give B3y, B5, B4, B1; N3 at 47 lands
    // between B4 and B1; B3y edited to 99 moves last; the filter WEIGHT > 40 hides B5 at 35, and
    // N4 at 5 stays hidden until the filter is dropped, then shows first.
    const std::vector<Step> steps = {
        {"append shows a new last row", [&](ClientDataSet &d) { d.append(); setBill(d, "N1", 60); },
         {"B1", "B2", "B3", "B4", "B5", "N1"}},
        {"posting it keeps it there", [](ClientDataSet &d) { d.post(); }, {"B1", "B2", "B3", "B4", "B5", "N1"}},
        {"insert shows the row before the current one",
         [&](ClientDataSet &d) { d.setRecNo(2); d.insert(); setBill(d, "N2", 10); },
         {"B1", "N2", "B2", "B3", "B4", "B5", "N1"}},
        {"cancelling takes it away", [](ClientDataSet &d) { d.cancel(); }, {"B1", "B2", "B3", "B4", "B5", "N1"}},
        {"editing shows the edited value", [](ClientDataSet &d) { d.setRecNo(3); d.edit(); fld(d, "BILL_CODE")->setAsString("B3x"); },
         {"B1", "B2", "B3x", "B4", "B5", "N1"}},
        {"cancelling the edit gives it back", [](ClientDataSet &d) { d.cancel(); }, {"B1", "B2", "B3", "B4", "B5", "N1"}},
        {"a posted edit stays", [](ClientDataSet &d) { d.edit(); fld(d, "BILL_CODE")->setAsString("B3y"); d.post(); },
         {"B1", "B2", "B3y", "B4", "B5", "N1"}},
        {"deleting a middle row", [](ClientDataSet &d) { d.setRecNo(2); d.deleteRecord(); },
         {"B1", "B3y", "B4", "B5", "N1"}},
        {"deleting the last row", [](ClientDataSet &d) { d.last(); d.deleteRecord(); }, {"B1", "B3y", "B4", "B5"}},
        {"a sort re-orders", [](ClientDataSet &d) { d.setIndexFieldNames("WEIGHT"); }, {"B3y", "B5", "B4", "B1"}},
        {"an insert into a sorted dataset shows at the cursor...",
         [&](ClientDataSet &d) { d.first(); d.insert(); setBill(d, "N3", 47); },
         {"N3", "B3y", "B5", "B4", "B1"}},
        {"...and moves to its sorted place when posted", [](ClientDataSet &d) { d.post(); },
         {"B3y", "B5", "B4", "N3", "B1"}},
        {"an edit that changes the order", [](ClientDataSet &d) { d.first(); d.edit(); fld(d, "WEIGHT")->setAsFloat(99); d.post(); },
         {"B5", "B4", "N3", "B1", "B3y"}},
        {"a filter", [](ClientDataSet &d) { d.setFilter("WEIGHT > 40"); d.setFiltered(true); }, {"B4", "N3", "B1", "B3y"}},
        {"an insert the filter hides goes away when posted",
         [&](ClientDataSet &d) { d.append(); setBill(d, "N4", 5); d.post(); }, {"B4", "N3", "B1", "B3y"}},
        {"no filter", [](ClientDataSet &d) { d.setFiltered(false); }, {"N4", "B5", "B4", "N3", "B1", "B3y"}},
        {"changes while controls are disabled show once they are enabled",
         [&](ClientDataSet &d) {
             // While controls are disabled the model gets no notifications. The two deletes at the
             // first row remove N4 and then B5; N5 at weight 1 sorts first, so the whole batch
             // must show at once when controls are enabled again.
             d.disableControls();
             d.first();
             d.deleteRecord();
             d.deleteRecord();
             d.append();
             setBill(d, "N5", 1);
             d.post();
             d.enableControls();
         },
         {"N5", "B4", "N3", "B1", "B3y"}},
        {"closing empties", [](ClientDataSet &d) { d.close(); }, {}},
    };
    // The failure list is never cleared between steps, so one tester complaint is reported again
    // at every later step.
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.act(*ds);
        EXPECT_EQ(modelColumn(model, 0), s.shown);
        EXPECT_TRUE(tester.failures().isEmpty()) << tester.failures().join('\n').toStdString();
    }
}

TEST(DataSetModel, ReadsAreGuardedWhileControlsAreDisabled)
{
    auto ds = goods({{"B1", "A", 1, 1, ""}, {"B2", "A", 2, 1, ""}, {"B3", "A", 3, 1, ""}});
    DataSetModel model;
    model.setDataSet(ds.get());
    ASSERT_EQ(model.rowCount(), 3);
    // From here the model is not told of changes, so it keeps its old row count until controls are
    // enabled again.
    ds->disableControls();
    ds->last();
    ds->deleteRecord();
    ds->deleteRecord();
    // The model still reports three rows; the rows gone read as empty, not as garbage.
    EXPECT_EQ(model.rowCount(), 3);
    // Row 2 now has no record behind it; the model returns an empty value for it.
    EXPECT_EQ(model.data(model.index(2, 0)).toString(), QString());
    ds->enableControls();
    EXPECT_EQ(model.rowCount(), 1);
}

TEST(DataSetModel, ShowsEveryFieldWithoutDeclaredColumnsAndFormatsCells)
{
    auto ds = goods({{"B1", "杭州", 30.5, 2, "1"}});
    ds->edit();
    fld(*ds, "REMARK")->setAsString(QStringLiteral("第一行\n第二行"));
    ds->post();
    DataSetModel model;
    model.setDataSet(ds.get());
    // With no columns declared there is one column per field, in goodsDefs order, each headed by
    // its field name.
    ASSERT_EQ(model.columnCount(), goodsDefs().size());
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("WEIGHT"));
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("30.5"));
    // Masking drops the vertical alignment bits: the number column is right-aligned and the text
    // column at index 1 is left-aligned.
    EXPECT_EQ(model.data(model.index(0, 2), Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
    EXPECT_EQ(model.data(model.index(0, 1), Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignLeft));
    // A memo keeps one line in its cell, and its lines when edited.
    EXPECT_EQ(model.data(model.index(0, 5)).toString(), QStringLiteral("第一行 第二行"));
    // The display role joins the memo's lines with a space, while the edit role returns the raw
    // text with its newline.
    EXPECT_EQ(model.data(model.index(0, 5), Qt::EditRole).toString(), QStringLiteral("第一行\n第二行"));
}

// A check-box column shows "1" ticked and "0" or nothing not; only an editable column writes.
TEST(DataSetModel, CheckBoxColumnShowsAndWritesOneAndZero)
{
    auto ds = goods({{"B1", "A", 1, 1, "1"}, {"B2", "A", 1, 1, "0"}, {"B3", "A", 1, 1, ""}});
    DataSetModel model;
    // The same field is shown twice; the second column, whose last flag is true, is the read-only
    // one, as the flags checks below show.
    model.setColumns({{QStringLiteral("BL_RECORD_AUDITOR"), QStringLiteral("入帐标识"), true, false},
                      {QStringLiteral("BL_RECORD_AUDITOR"), QStringLiteral("只读"), true, true}});
    model.setDataSet(ds.get());
    auto state = [&](int row) { return model.data(model.index(row, 0), Qt::CheckStateRole).toInt(); };
    EXPECT_EQ(state(0), Qt::Checked);
    EXPECT_EQ(state(1), Qt::Unchecked);
    EXPECT_EQ(state(2), Qt::Unchecked);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QString()) << "no text beside the box";

    // Without the update operation nothing is checkable.
    EXPECT_FALSE(model.flags(model.index(1, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));

    // Only after setEditable does the first column become checkable; the second stays read-only.
    model.setEditable(true);
    EXPECT_TRUE(model.flags(model.index(1, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(1, 1)) & Qt::ItemIsUserCheckable) << "read-only column";
    // Writing row 1 moves the cursor to record 2 and puts the dataset into Edit before setting the
    // field to "1".
    ASSERT_TRUE(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(ds->state(), DataSetState::Edit);
    EXPECT_EQ(ds->recNo(), 2);
    EXPECT_EQ(fld(*ds, "BL_RECORD_AUDITOR")->asString(), QStringLiteral("1"));
    ds->post();
    // Unchecking row 0 writes "0"; first() then returns to that record so the posted value can be
    // read.
    ASSERT_TRUE(model.setData(model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    ds->post();
    ds->first();
    EXPECT_EQ(fld(*ds, "BL_RECORD_AUDITOR")->asString(), QStringLiteral("0"));
}
