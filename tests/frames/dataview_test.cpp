/*
 * Tests TDataView, the frame around a DBGrid, as placed in a window the way the work windows place
 * it. The tests cover how its column widths and order are written to and read from an INI section
 * named after its owners, the record-count footer and title buttons it adds, grid disabling while
 * the bound dataset is edited, selection clearing on a title click, and row-number drawing. Window
 * builds an owner widget named like the entry window with a DataView1 child. DataViewTest gives
 * each test a temporary folder for the INI file and a dialogs scope that records the messages
 * shown. Layouts are saved and restored either by calling SaveColumnLayout/RestoreColumnLayout
 * directly, or by setting a settings path and then calling frameCreated or destroying the window.
 */
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "data/ClientDataSet.h"
#include "frames/frame_DataView.h"
#include "support/RecordingDialogs.h"
#include "util/Error.h"
#include "util/IniFile.h"
#include "support/QtPrinters.h"

using namespace kv;


namespace {

// The section name is the form name, then the frame name, then the grid name, each followed by a
// dot.
const QString kSection = QStringLiteral("frm_biggoodInput.DataView1.DataViewGrid.");

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, so a comparison with expected text fails
    // instead of throwing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    // An ASSERT inside a void helper returns from the helper only; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// The first columns of the entry window's grid, plus whatever a case adds.
QVector<GridColumnDef> entryColumns()
{
    // Each entry gives field, title and width. Later positions (see the footer test) add
    // visibility, two flags and footers.
    return {{"BILL_CODE", "货单号", 79},
            {"Big_Goods_Type", "大货类型", 100},
            {"WEIGHT", "重量", 80},
            {"PIECE_NUMBER", "件数", 88},
            {"DISPATCH_SITE", "派件网点", 114}};
}

// A window named like the entry window, with its data view.
struct Window {
    explicit Window(const QString &form = QStringLiteral("frm_biggoodInput"))
    {
        widget.setObjectName(form);
        // The view is a Qt child of widget and dies with the Window. When a settings path is set,
        // that destruction saves the layout.
        view = new TDataView(&widget);
        view->setObjectName(QStringLiteral("DataView1"));
        widget.resize(600, 300);
    }
    QWidget widget;
    TDataView *view;
    DBGrid *grid() const { return view->DataViewGrid; }
    // Field names in the grid's current display order.
    QStringList order() const
    {
        QStringList out;
        for (GridColumn *c : grid()->columns())
            out << c->fieldName();
        return out;
    }
    int width(const char *field) const { return grid()->columnByField(QString::fromLatin1(field))->width(); }
};

class DataViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The path is only named here; the file is created by the test that writes it.
        ini = dir.filePath(QStringLiteral("Korvane.ini"));
    }
    QTemporaryDir dir;
    QString ini;
    // Records every message shown during a test, so reported errors can be counted.
    kvtest::DialogsScope dialogs;
};

} // namespace

TEST_F(DataViewTest, SectionNamesWindowFrameAndGrid)
{
    Window w;
    EXPECT_EQ(w.view->layoutSection(), kSection);
    // The frame exposes its grid through a "grid" property.
    EXPECT_EQ(w.view->property("grid").value<QObject *>(), w.grid());

    TDataView unnamed;
    unnamed.setObjectName(QString());
    EXPECT_EQ(unnamed.layoutSection(), QStringLiteral("DataViewGrid.")) << "stops at the first nameless owner";
    QWidget nameless;
    // The owner has no name, so the frame name stays and the form name drops out.
    auto *inside = new TDataView(&nameless);
    inside->setObjectName(QStringLiteral("DataView2"));
    EXPECT_EQ(inside->layoutSection(), QStringLiteral("DataView2.DataViewGrid."));
}

TEST_F(DataViewTest, SavesVisibleNamedTitledColumnsInDisplayOrder)
{
    Window w;
    auto cols = entryColumns();
    cols.append({"REMARK", "备注", 100, /*visible*/ false});
    cols.append({"", "空字段", 50});
    cols.append({"SEND_DATE", "", 116});
    w.grid()->setColumns(cols);
    // Only columns that are visible, have a field name and have a title are written. REMARK
    // (hidden), the nameless field and the untitled SEND_DATE appear in neither the widths nor
    // FieldIndex. Each name in FieldIndex ends with ';', including the last.
    w.view->SaveColumnLayout(ini);
    EXPECT_EQ(readAll(ini), QByteArray("[frm_biggoodInput.DataView1.DataViewGrid.]\n"
                                       "BILL_CODE=79\nBig_Goods_Type=100\nWEIGHT=80\nPIECE_NUMBER=88\nDISPATCH_SITE=114\n"
                                       "FieldIndex=BILL_CODE;Big_Goods_Type;WEIGHT;PIECE_NUMBER;DISPATCH_SITE;\n"));
}

// The stored layout comes back; what does not fit (hidden, unknown, cut off) is passed over.
TEST_F(DataViewTest, RestoresWidthsAndOrder)
{
    struct Case {
        const char *what;
        const char *stored;               // the section's lines
        const char *hidden;               // a declared column that is hidden, or ""
        QStringList order;
        std::map<std::string, int> widths;
    };
    // Widths are applied only to names taken from FieldIndex. In the first case PIECE_NUMBER keeps
    // 88 because it has no width key. In the trailing-';' case WEIGHT drops out of the list, so
    // its 99 is ignored. With no FieldIndex, WEIGHT=300 is ignored too. In the hidden case,
    // BILL_CODE takes position 0 and width 70, while WEIGHT keeps its declared place and its
    // declared 80 instead of 200.
    const std::vector<Case> cases = {
        {"reversed with widths",
         "FieldIndex=DISPATCH_SITE;PIECE_NUMBER;WEIGHT;Big_Goods_Type;BILL_CODE;\nWEIGHT=120\nBILL_CODE=60\n", "",
         {"DISPATCH_SITE", "PIECE_NUMBER", "WEIGHT", "Big_Goods_Type", "BILL_CODE"},
         {{"WEIGHT", 120}, {"BILL_CODE", 60}, {"PIECE_NUMBER", 88}}},
        {"a hidden column keeps its width and takes no position",
         "FieldIndex=WEIGHT;BILL_CODE;\nWEIGHT=200\nBILL_CODE=70\n", "WEIGHT",
         {"BILL_CODE", "Big_Goods_Type", "WEIGHT", "PIECE_NUMBER", "DISPATCH_SITE"},
         {{"WEIGHT", 80}, {"BILL_CODE", 70}}},
        {"an unknown field shifts nothing",
         "FieldIndex=GONE;PIECE_NUMBER;WEIGHT;\nGONE=40\nPIECE_NUMBER=33\n", "",
         {"PIECE_NUMBER", "WEIGHT", "BILL_CODE", "Big_Goods_Type", "DISPATCH_SITE"},
         {{"PIECE_NUMBER", 33}}},
        {"names match without case",
         "FieldIndex=weight;bill_code;\nweight=121\n", "",
         {"WEIGHT", "BILL_CODE", "Big_Goods_Type", "PIECE_NUMBER", "DISPATCH_SITE"},
         {{"WEIGHT", 121}}},
        {"without a trailing ';' the last name is lost",
         "FieldIndex=DISPATCH_SITE;WEIGHT\nWEIGHT=99\n", "",
         {"DISPATCH_SITE", "BILL_CODE", "Big_Goods_Type", "WEIGHT", "PIECE_NUMBER"},
         {{"WEIGHT", 80}}},
        {"empty names match nothing, a width of 0 changes nothing",
         "FieldIndex=;;PIECE_NUMBER;;\nPIECE_NUMBER=0\n", "",
         {"PIECE_NUMBER", "BILL_CODE", "Big_Goods_Type", "WEIGHT", "DISPATCH_SITE"},
         {{"PIECE_NUMBER", 88}}},
        {"no FieldIndex key", "WEIGHT=300\n", "",
         {"BILL_CODE", "Big_Goods_Type", "WEIGHT", "PIECE_NUMBER", "DISPATCH_SITE"}, {{"WEIGHT", 80}}},
        {"another window's section is not this one's",
         "", "", {"BILL_CODE", "Big_Goods_Type", "WEIGHT", "PIECE_NUMBER", "DISPATCH_SITE"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every file starts with another window's section, which would move WEIGHT to the front
        // with width 5. Any read from that section would therefore show. The last case stores only
        // that section.
        QByteArray file = "[frm_biggoodCenterInput.DataView1.DataViewGrid.]\nFieldIndex=WEIGHT;\nWEIGHT=5\n";
        if (*c.stored)
            file += "[" + kSection.toUtf8() + "]\n" + QByteArray(c.stored);
        writeFile(ini, file);
        Window w;
        w.grid()->setColumns(entryColumns());
        if (*c.hidden)
            w.grid()->columnByField(QString::fromLatin1(c.hidden))->setVisible(false);
        // Listed names move to the front in stored order and the rest keep their declared relative
        // order. For example, "GONE;PIECE_NUMBER;WEIGHT;" gives PIECE_NUMBER, WEIGHT, BILL_CODE,
        // Big_Goods_Type, DISPATCH_SITE.
        w.view->RestoreColumnLayout(ini);
        EXPECT_EQ(w.order(), c.order);
        for (const auto &[field, width] : c.widths)
            EXPECT_EQ(w.width(field.c_str()), width) << field;
    }
}

TEST_F(DataViewTest, MissingFileLeavesTheDeclaredLayout)
{
    Window w;
    w.grid()->setColumns(entryColumns());
    w.view->RestoreColumnLayout(dir.filePath(QStringLiteral("none.ini")));
    EXPECT_EQ(w.order(), (QStringList{"BILL_CODE", "Big_Goods_Type", "WEIGHT", "PIECE_NUMBER", "DISPATCH_SITE"}));
    // Restoring never creates the file.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.ini"))));
}

// What the user did to the columns survives closing the window and opening it again.
TEST_F(DataViewTest, LayoutSurvivesTheWindow)
{
    {
        Window w;
        w.view->setSettingsPath(ini);
        w.grid()->setColumns(entryColumns());
        w.widget.show();
        // The frame counts as created only once the window is shown; that state is what makes
        // destruction save.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.widget));
        ASSERT_TRUE(w.view->isCreated());
        // PIECE_NUMBER moves from position 3 to the front.
        w.grid()->moveColumn(3, 0);
        w.grid()->columnByField("WEIGHT")->setWidth(140);
    } // destroyed: saved
    EXPECT_TRUE(dialogs->messages.isEmpty());
    Window again;
    again.view->setSettingsPath(ini);
    again.grid()->setColumns(entryColumns());
    // frameCreated restores from the settings path without showing the window.
    again.view->frameCreated();
    EXPECT_EQ(again.order(), (QStringList{"PIECE_NUMBER", "BILL_CODE", "Big_Goods_Type", "WEIGHT", "DISPATCH_SITE"}));
    EXPECT_EQ(again.width("WEIGHT"), 140);

    // The same frame name in another window keeps a layout of its own.
    Window other(QStringLiteral("frm_biggoodCenterInput"));
    other.view->setSettingsPath(ini);
    other.grid()->setColumns(entryColumns());
    other.view->frameCreated();
    EXPECT_EQ(other.order(), (QStringList{"BILL_CODE", "Big_Goods_Type", "WEIGHT", "PIECE_NUMBER", "DISPATCH_SITE"}));
}

TEST_F(DataViewTest, AFailedSaveIsReported)
{
    const QString bad = dir.filePath(QStringLiteral("no-such-folder/Korvane.ini"));
    {
        Window w;
        w.grid()->setColumns(entryColumns());
        // Called directly, a save into a missing folder throws Error.
        EXPECT_THROW(w.view->SaveColumnLayout(bad), Error);
        w.view->setSettingsPath(bad);
        // Through the settings path, frameCreated reports nothing; the write failure surfaces as a
        // message when the window is destroyed, and that message names the path.
        w.view->frameCreated();
        EXPECT_TRUE(dialogs->messages.isEmpty());
    }
    ASSERT_EQ(dialogs->messages.size(), 1) << "the destruction shows what it could not write";
    EXPECT_TRUE(dialogs->last().text.contains(QStringLiteral("no-such-folder")));
}

// "记录数" over the record count goes on the first visible column that has a field; every
// visible title becomes a button.
TEST_F(DataViewTest, RecordCountFooterAndTitleButtons)
{
    struct Case {
        const char *what;
        QVector<GridColumnDef> columns;
        const char *countColumn; // field of the column with the footer, "" for none
    };
    // The footer goes on the first column that is both visible and has a field. With none, or with
    // no columns at all, no footers are added.
    const std::vector<Case> cases = {
        {"first column", entryColumns(), "BILL_CODE"},
        {"first column hidden", {{"BILL_CODE", "货单号", 79, false}, {"WEIGHT", "重量", 80}}, "WEIGHT"},
        {"first column without field", {{"", "序号", 30}, {"WEIGHT", "重量", 80}}, "WEIGHT"},
        {"no such column", {{"", "序号", 30}, {"WEIGHT", "重量", 80, false}}, ""},
        {"no columns", {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Window w;
        w.grid()->setColumns(c.columns);
        w.view->addRecordCountFooter();
        for (GridColumn *col : w.grid()->columns()) {
            const bool here = *c.countColumn && col->fieldName() == QString::fromLatin1(c.countColumn);
            // That column gets exactly two footers, a centered text and a record count; every
            // other column gets none.
            EXPECT_EQ(col->footerCount(), here ? 2 : 0) << col->title().toStdString();
            // Title buttons follow visibility column by column.
            EXPECT_EQ(col->titleButton(), col->visible());
            if (here) {
                EXPECT_EQ(w.grid()->footerText(col, 0), QStringLiteral("记录数"));
                EXPECT_EQ(col->footers()[1].valueType, FooterValueType::RecordCount);
                EXPECT_EQ(col->footers()[0].alignment, Qt::AlignCenter);
            }
        }
    }

    // Declared footers of that column are overwritten; the two added trail behind them.
    Window w;
    // Positional fields after the title are visible and two flags, then a static-text footer and a
    // sum footer.
    w.grid()->setColumns({{"WEIGHT", "重量", 80, true, false, false,
                           {{Qt::AlignLeft, FooterValueType::StaticText, QStringLiteral("重量")},
                            {Qt::AlignRight, FooterValueType::Sum, {}}}}});
    w.view->addRecordCountFooter();
    GridColumn *weight = w.grid()->column(0);
    // The two declared footers become the text and count pair. The two appended after them have no
    // value type.
    ASSERT_EQ(weight->footerCount(), 4);
    EXPECT_EQ(weight->footers()[0].value, QStringLiteral("记录数"));
    EXPECT_EQ(weight->footers()[1].valueType, FooterValueType::RecordCount);
    EXPECT_EQ(weight->footers()[2].valueType, FooterValueType::None);
}

TEST_F(DataViewTest, GridIsDisabledWhileItsDataSetIsEdited)
{
    ClientDataSet ds;
    // One string field of length 20.
    ds.createDataSet({{QStringLiteral("BILL_CODE"), FieldType::String, 20}});
    Window w;
    w.view->DS->setDataSet(&ds);
    // Appending puts the dataset in insert mode, which disables the grid; post and cancel return
    // it to browsing and enable it again.
    ds.append();
    EXPECT_FALSE(w.grid()->isEnabled());
    ds.fieldByName(QStringLiteral("BILL_CODE"))->setAsString(QStringLiteral("B1"));
    ds.post();
    EXPECT_TRUE(w.grid()->isEnabled());
    ds.edit();
    EXPECT_FALSE(w.grid()->isEnabled());
    ds.cancel();
    EXPECT_TRUE(w.grid()->isEnabled());

    // A window that binds its own (empty) state handler keeps the grid enabled.
    w.view->DS->onStateChange = [](DataSource &) {};
    ds.edit();
    EXPECT_TRUE(w.grid()->isEnabled());
}

TEST_F(DataViewTest, BindingTheDataSetLeavesControlsHeldStillByAScopeAsTheyAre)
{
    ClientDataSet ds;
    ds.createDataSet({{QStringLiteral("BILL_CODE"), FieldType::String, 20}});
    Window w;
    {
        // While the scope lives, the dataset's controls stay disabled, and binding the view does
        // not release them.
        const DataSet::ControlsDisabled still(ds);
        w.view->DS->setDataSet(&ds); // runs the state handler with the dataset browsing
        EXPECT_TRUE(ds.controlsDisabled()) << "the scope still holds them";
        ds.append();
        ds.fieldByName(QStringLiteral("BILL_CODE"))->setAsString(QStringLiteral("B1"));
        ds.post();
        EXPECT_TRUE(ds.controlsDisabled());
    }
    EXPECT_FALSE(ds.controlsDisabled());
    // The row posted inside the scope reaches the grid's model after the scope ends.
    EXPECT_EQ(w.grid()->dataModel()->rowCount(), 1); // the grid reads the data once let go
}

TEST_F(DataViewTest, TitleClickClearsTheSelectedRows)
{
    ClientDataSet ds;
    ds.createDataSet({{QStringLiteral("BILL_CODE"), FieldType::String, 20}});
    // Three rows in unsorted order, so a sort triggered by the title click would also be visible.
    for (const char *b : {"B2", "B1", "B3"}) {
        ds.append();
        ds.fieldByName(QStringLiteral("BILL_CODE"))->setAsString(QString::fromLatin1(b));
        ds.post();
    }
    Window w;
    w.grid()->setColumns({{"BILL_CODE", "货单号", 79}});
    w.view->DS->setDataSet(&ds);
    w.view->frameCreated();
    QItemSelectionModel *sel = w.grid()->selectionModel();
    // Rows 0 and 2 are selected, two rows in all.
    sel->select(w.grid()->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sel->select(w.grid()->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(w.grid()->selectedRows().size(), 2);
    w.grid()->setAutoSortMarking(false); // no sort either: the frame's handler alone clears them
    w.grid()->titleClick(w.grid()->column(0));
    EXPECT_TRUE(w.grid()->selectedRows().isEmpty());
}

// The row-number column is dormant: only a "序号" column marked with the tag draws numbers.
TEST_F(DataViewTest, RowNumberColumnNeedsTitleAndTag)
{
    ClientDataSet ds;
    ds.createDataSet({{QStringLiteral("BILL_CODE"), FieldType::String, 20}});
    ds.append();
    ds.fieldByName(QStringLiteral("BILL_CODE"))->setAsString(QStringLiteral("B1"));
    ds.post();
    Window w;
    w.grid()->setColumns({{"", "序号", 40}, {"BILL_CODE", "货单号", 40}});
    w.view->DS->setDataSet(&ds);
    // Paints the cell of row 0 into a white 40×20 image and reports whether any pixel changed.
    auto inked = [&](GridColumn *col) {
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        w.view->DataViewGridDrawColumnCell(*w.grid(), &p, QRect(0, 0, 40, 20), col, 0, {});
        p.end();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) != qRgb(255, 255, 255))
                    return true;
        return false;
    };
    // The "序号" column draws nothing until it carries kRowNumberTag, and it stops drawing again
    // once its title changes.
    EXPECT_FALSE(inked(w.grid()->column(0)));
    w.grid()->column(0)->setTag(TDataView::kRowNumberTag);
    EXPECT_TRUE(inked(w.grid()->column(0)));
    w.grid()->column(0)->setTitle(QStringLiteral("编号"));
    EXPECT_FALSE(inked(w.grid()->column(0)));
}
