// The entry window as a clerk meets it: keyboard and mouse on the window's own controls.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "SiteEntryFixture.h"
#include "module/IniPropStorage.h"
#include "support/QtPrinters.h"
#include "util/IniFile.h"

using namespace kvtest;
using kv::Dialogs;

namespace {

// Stages one record of three pieces with its two sub-waybill numbers.
const char *kThreePieces = "update TAB_BIG_GOODS set PIECE_NUMBER=3, BILL_CODE_SUB=';A1;A2;' where BILL_CODE='880000100000'";

// A record typed by keys and saved by Enter in the address box, refused by one of the rules:
// one message, with its icon and caption, the focus on the box to correct, the record still in
// edit and nothing more staged.
struct KeyedRefusal {
    // One parameter of the keyed-refusal test. name also names the test instance.
    const char *name;
    int staged; // records staged before the window opens
    const char *code;
    const char *weight;
    const char *pieces;
    const char *message;
    Dialogs::Icon icon;
    const char *caption;
    const char *focus;
};

// Makes gtest print a failing parameter by its name instead of as raw bytes.
void PrintTo(const KeyedRefusal &c, std::ostream *os) { *os << c.name; }

// Parameterized form of the entry fixture; each instance gets one KeyedRefusal.
class SiteEntryKeyedRefusal : public SiteEntryTest, public ::testing::WithParamInterface<KeyedRefusal> {};

} // namespace

TEST_P(SiteEntryKeyedRefusal, EnterInTheAddressBoxGivesOneRefusalAndTheFocusToTheBoxToCorrect)
{
    const KeyedRefusal &c = GetParam();
    // stage(1) stages 880000100000, the number the staged_already case types, so the duplicate
    // rule has something to find.
    if (c.staged)
        stage(c.staged);
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    w->ComboBox1->setCurrentText(QStringLiteral("超长"));
    // Fills in the record by keys and stops in the address box without saving, as the next
    // assertion requires.
    typeRecordByKeys(QString::fromLatin1(c.code), QString::fromLatin1(c.weight), QString::fromLatin1(c.pieces),
                     QStringLiteral("北京朝阳网点"));
    ASSERT_EQ(focusName(), QStringLiteral("DBEditEh4"));
    const QStringList staged = stagedCodes();
    // Cleared so that texts() holds only what this one Enter shows.
    host->dialogs->clear();
    enter();
    // Comparing against a one-element list proves exactly one dialog was shown.
    EXPECT_EQ(host->dialogs->texts(), QStringList{QString::fromUtf8(c.message)});
    ASSERT_FALSE(host->dialogs->messages.isEmpty());
    EXPECT_EQ(host->dialogs->last().icon, c.icon);
    EXPECT_EQ(host->dialogs->last().caption, QString::fromUtf8(c.caption));
    EXPECT_EQ(focusName(), QString::fromLatin1(c.focus));
    EXPECT_TRUE(w->adoInput->isEditing());
    EXPECT_EQ(stagedCodes(), staged);
}

// The three cases cover a rule refusal (weight 20), a conversion error (pieces " ", with the error
// icon and its own caption) and the staged-duplicate refusal. The last argument names each
// instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Keys, SiteEntryKeyedRefusal,
    ::testing::Values(
        KeyedRefusal{"weight_20", 0, "880000000701", "20", "1", "详细：重量小于等于30公斤的不允许在这里录入!",
                     Dialogs::Icon::Warning, "大货录单", "DBEditEh2"},
        KeyedRefusal{"blank_pieces", 0, "880000000901", "50", " ", "' ' 不是有效的整数", Dialogs::Icon::Error, "错误",
                     "DBEditEh3"},
        KeyedRefusal{"staged_already", 1, "880000100000", "50", "1",
                     "详细：运单880000100000已经录入，还没有上传，不能重复录入！", Dialogs::Icon::Warning, "大货录单",
                     "bill_code"}),
    [](const ::testing::TestParamInfo<KeyedRefusal> &info) { return std::string(info.param.name); });

// One Enter must give one refusal. After the weight is corrected, one Enter must give one save and
// exactly one new record.
TEST_F(SiteEntryTest, OneKeyGivesOneRefusalAndOneNewRecord)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    w->ComboBox1->setCurrentText(QStringLiteral("超长"));
    typeRecordByKeys(QStringLiteral("880000000701"), QStringLiteral("20"), QStringLiteral("1"), QStringLiteral("北京朝阳网点"));
    host->dialogs->clear();
    enter();
    ASSERT_EQ(host->dialogs->messages.size(), 1) << "one key, one refusal";
    ASSERT_EQ(focusName(), QStringLiteral("DBEditEh2"));

    // Corrected, the record is saved once and one new record starts.
    int newRecords = 0;
    // Counts every new record the dataset starts, so a second insert after the save would show as
    // 2.
    w->adoInput->afterInsert = [&](kv::DataSet &) { ++newRecords; };
    // The refusal left the focus on the weight box; Ctrl+A selects "20" so the typed "50" replaces
    // it.
    key(Qt::Key_A, Qt::ControlModifier);
    typeText(QStringLiteral("50"));
    // Jumps straight to the address box so that Enter there saves the record.
    w->DBEditEh4->setFocus();
    host->dialogs->clear();
    enter();
    EXPECT_TRUE(host->dialogs->messages.isEmpty()) << host->dialogs->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(newRecords, 1);
    EXPECT_EQ(stagedCodes(), QStringList{QStringLiteral("880000000701")});
}

// A site code typed into the delivering-site box is looked up, and the box shows the site name.
// Here 057101 becomes 杭州西湖网点, which is also written to DISPATCH_UNDERLING_SITE.
TEST_F(SiteEntryTest, ASiteCodeTypedIntoTheDeliveringSiteBecomesTheSiteName)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    w->DBLookupComboboxEh1->setFocus();
    typeText(QStringLiteral("057101"));
    enter();
    EXPECT_EQ(w->DBLookupComboboxEh1->text(), QStringLiteral("杭州西湖网点"));
    EXPECT_EQ(f("DISPATCH_UNDERLING_SITE")->asString(), QStringLiteral("杭州西湖网点"));
    EXPECT_EQ(focusName(), QStringLiteral("DBEditEh4")) << "the box lets the clerk go on";
}

TEST_F(SiteEntryTest, AClickedThreePieceRowShowsItsSubNumbersAndPassingTheBoxKeepsThem)
{
    stage(1);
    // Gives the staged record 3 pieces and the sub-numbers ";A1;A2;".
    updateStaged(QString::fromUtf8(kThreePieces));
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    // The window opens on an empty insert. Clicking row 0 moves to the staged record, whose stored
    // sub-numbers show as the lines "A1\nA2".
    ASSERT_EQ(w->adoInput->state(), kv::DataSetState::Insert) << "the window opens on a new record";
    clickGridRow(0);
    EXPECT_EQ(f("BILL_CODE")->asString(), QStringLiteral("880000100000"));
    EXPECT_EQ(w->Memo1->toPlainText(), QStringLiteral("A1\nA2"));
    EXPECT_TRUE(w->Memo1->isEnabled());

    // A correction of the weight that passes through the sub-number box keeps the numbers.
    w->DBEditEh2->setFocus();
    key(Qt::Key_A, Qt::ControlModifier);
    typeText(QStringLiteral("95"));
    // Enter in the weight box goes to the pieces box, and Enter there with 3 pieces goes to the
    // sub-number box. Passing through it must not rewrite BILL_CODE_SUB.
    enter(); // to the pieces box
    enter(); // three pieces: on to the sub-numbers
    ASSERT_EQ(focusName(), QStringLiteral("Memo1"));
    // Skips the site box and saves from the address box.
    w->DBEditEh4->setFocus();
    enter();
    EXPECT_TRUE(host->dialogs->messages.isEmpty()) << host->dialogs->texts().join(QLatin1Char('|')).toStdString();
    // Reads the staging file directly, so the check does not depend on the window's dataset.
    kv::StagingDatabase db(stagingFile(), password());
    kv::StagingDatabase::Statement q(db, QStringLiteral("select BILL_CODE_SUB, WEIGHT from TAB_BIG_GOODS"));
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral(";A1;A2;"));
    EXPECT_DOUBLE_EQ(q.value(1).toDouble(), 95.0);
}

TEST_F(SiteEntryTest, ARecheckRefusalShowsTheSubNumbersAndTheCorrectedRecordGoesUpWithThem)
{
    stage(1);
    updateStaged(QString::fromUtf8(kThreePieces));
    // An unknown underlying site and an empty delivering site make the upload's re-check refuse
    // the record with the "must fill" message.
    updateStaged(QStringLiteral("update TAB_BIG_GOODS set DISPATCH_UNDERLING_SITE='已撤销网点', DISPATCH_SITE=''"));
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    // The fixture's upload runs the window's upload. Its re-check stops on the refused record and
    // leaves it loaded, sub-numbers included.
    upload();
    ASSERT_EQ(host->dialogs->last().text, QStringLiteral("详细：必须填目的站点"));
    EXPECT_EQ(focusName(), QStringLiteral("DBLookupComboboxEh1"));
    EXPECT_EQ(w->Memo1->toPlainText(), QStringLiteral("A1\nA2"));

    host->dialogs->clear();
    // The refusal left the focus on the delivering-site box, so the code is typed there and
    // converted on Enter.
    typeText(QStringLiteral("057101"));
    enter();
    ASSERT_EQ(focusName(), QStringLiteral("DBEditEh4"));
    // Enter in the address box saves the corrected record.
    enter();
    EXPECT_TRUE(host->dialogs->messages.isEmpty()) << host->dialogs->texts().join(QLatin1Char('|')).toStdString();
    upload();
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：保存成功 1,保存失败0条."));
    // Reads the server's table directly to see what arrived.
    const kv::ResultSet rs = host->server().open(QStringLiteral("select BILL_CODE_SUB, DISPATCH_SITE from TAB_BIG_GOODS"));
    ASSERT_EQ(rs.rows.size(), 1);
    EXPECT_EQ(rs.rows[0][0].toString(), QStringLiteral(";A1;A2;"));
    EXPECT_EQ(rs.rows[0][1].toString(), QStringLiteral("杭州西湖网点"));
}

// "85kg" fails number conversion, and the weight box keeps the focus. Two Backspaces from the end
// leave "85", which converts, and Enter then moves on to the pieces box.
TEST_F(SiteEntryTest, AfterARefusedConversionTheBoxKeepsTheFocusAndEnterMovesOn)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    w->bill_code->setFocus();
    typeText(QStringLiteral("880000000801"));
    enter();
    typeText(QStringLiteral("85kg"));
    enter();
    EXPECT_EQ(host->dialogs->texts(), QStringList{QStringLiteral("'85kg' 不是有效的数值")});
    EXPECT_EQ(focusName(), QStringLiteral("DBEditEh2"));
    EXPECT_TRUE(w->DBEditEh2->hasFocus());

    key(Qt::Key_End);
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    enter();
    EXPECT_EQ(focusName(), QStringLiteral("DBEditEh3"));
    EXPECT_TRUE(w->DBEditEh3->hasFocus());
    typeText(QStringLiteral("1"));
    EXPECT_EQ(w->DBEditEh2->text(), QStringLiteral("85"));
    EXPECT_EQ(w->DBEditEh3->text(), QStringLiteral("1"));
    // The field holds the converted number, not the text.
    EXPECT_DOUBLE_EQ(f("WEIGHT")->asFloat(), 85.0);
}

// The staged send date, 2024-05-18 09:00 as the fixture stages it, survives a correction saved
// from the window.
TEST_F(SiteEntryTest, CorrectingAStagedRecordKeepsItsSendDate)
{
    stage(1);
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    clickGridRow(0);
    w->ComboBox1->setCurrentText(QStringLiteral("超长"));
    w->DBEditEh2->setFocus();
    key(Qt::Key_A, Qt::ControlModifier);
    typeText(QStringLiteral("55"));
    w->DBEditEh4->setFocus();
    enter();
    ASSERT_TRUE(host->dialogs->messages.isEmpty()) << host->dialogs->texts().join(QLatin1Char('|')).toStdString();
    kv::StagingDatabase db(stagingFile(), password());
    kv::StagingDatabase::Statement q(db, QStringLiteral("select SEND_DATE, WEIGHT from TAB_BIG_GOODS"));
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.value(0).toDateTime(), QDateTime(QDate(2024, 5, 18), QTime(9, 0)));
    EXPECT_DOUBLE_EQ(q.value(1).toDouble(), 55.0);
}

// Closing with an unsaved record asks Yes/No/Cancel, with Cancel as the default. Cancel keeps the
// window and the record; Yes saves, then closes.
TEST_F(SiteEntryTest, ClosingOverAHalfTypedRecordAsksToSaveDiscardOrStay)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    w->ComboBox1->setCurrentText(QStringLiteral("超长"));
    typeRecordByKeys(QStringLiteral("880000001001"), QStringLiteral("50"), QStringLiteral("1"), QStringLiteral("北京朝阳网点"));

    // Each queued answer is given to the next dialog the window shows.
    host->dialogs->answers.enqueue(Dialogs::Cancel);
    w->subWindow()->close();
    ASSERT_EQ(host->dialogs->messages.size(), 1);
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：正在录入的运单还没有保存，是否保存？"));
    EXPECT_EQ(host->dialogs->last().buttons, Dialogs::Yes | Dialogs::No | Dialogs::Cancel);
    EXPECT_EQ(host->dialogs->last().defaultButton, Dialogs::Cancel);
    ASSERT_TRUE(host->moduleWindow(QStringLiteral("frm_biggoodInput"))) << "Cancel: the window stays";
    EXPECT_EQ(f("BILL_CODE")->asString(), QStringLiteral("880000001001")) << "with the record as typed";

    host->dialogs->answers.enqueue(Dialogs::Yes);
    w->subWindow()->close();
    // The closed window is deleted later; sending the deferred deletes lets moduleWindow see it
    // gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(host->moduleWindow(QStringLiteral("frm_biggoodInput")));
    EXPECT_EQ(stagedCodes(), QStringList{QStringLiteral("880000001001")}) << "Yes: saved, then closed";
}

// Answering No closes the window without staging the half-typed record.
TEST_F(SiteEntryTest, ClosingAndDiscardingAHalfTypedRecordStagesNothing)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    w->bill_code->setFocus();
    typeText(QStringLiteral("880000001101"));
    host->dialogs->answers.enqueue(Dialogs::No);
    w->subWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(host->moduleWindow(QStringLiteral("frm_biggoodInput")));
    EXPECT_TRUE(stagedCodes().isEmpty());
    EXPECT_EQ(host->dialogs->texts(), QStringList{QStringLiteral("详细：正在录入的运单还没有保存，是否保存？")});
}

// Pasted line breaks and tabs become single spaces in the address box and in the field. A pasted
// site name loses its trailing line break.
TEST_F(SiteEntryTest, APastedLineBreakOrTabIsStoredAsTheBlankTheBoxShows)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    w->DBEditEh4->setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("浦东大道1号\n2单元\t后门"));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w->DBEditEh4->text(), QStringLiteral("浦东大道1号 2单元 后门"));
    EXPECT_EQ(f("ACCEPT_ADDRESS")->asString(), QStringLiteral("浦东大道1号 2单元 后门"));

    w->DBLookupComboboxEh1->setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("北京朝阳网点\r\n"));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(w->DBLookupComboboxEh1->text().contains(QLatin1Char('\n')));
}

// Checks the layout at a small main-window size and again when four module windows are tiled.
TEST_F(SiteEntryTest, ReadableInASmallMainWindowAndInATile)
{
    // The default layout: no column layout stored by an earlier run.
    {
        // Removes any stored column layout for the grid so the defaults apply; the file is saved
        // only when a section was removed.
        kv::IniFile ini(kv::moduleIniFileName());
        if (ini.removeSection(QStringLiteral("frm_biggoodInput.DataView1.DataViewGrid.")))
            ini.save();
    }
    host->resize(1024, 640);
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    QCoreApplication::processEvents();

    // Whole twelve-digit waybill numbers in the default layout.
    kv::DBGrid *grid = w->DataView1->DataViewGrid;
    // The number column must be at least as wide as a twelve-digit number plus 6 pixels.
    const int codeWidth = grid->fontMetrics().horizontalAdvance(QStringLiteral("880000000401"));
    EXPECT_GE(grid->columnByField(QStringLiteral("BILL_CODE"))->width(), codeWidth + 6);

    // The red warning has the height its wrapped lines need.
    ASSERT_TRUE(w->Label1->isVisible());
    // heightForWidth gives the height the wrapped text needs at the label's current width.
    EXPECT_GE(w->Label1->height(), w->Label1->heightForWidth(w->Label1->width()));

    // Tiled with three other windows, the entry window fits its quarter.
    for (const char *name : {"frm_biggoodQuery111", "frm_CenterQuery111", "frm_acceptInput111"})
        host->exec(QString::fromLatin1(name));
    host->mdiArea()->tileSubWindows();
    QCoreApplication::processEvents();
    const QRect area = host->mdiArea()->viewport()->rect();
    const auto subs = host->mdiArea()->subWindowList();
    ASSERT_EQ(subs.size(), 4);
    for (QMdiSubWindow *sub : subs) {
        EXPECT_TRUE(area.contains(sub->geometry())) << sub->widget()->objectName().toStdString();
        // The window's controls are laid out in what the tile gives it, not cut off at its edge.
        const QSize need = sub->widget()->minimumSizeHint(), have = sub->widget()->size();
        EXPECT_TRUE(need.width() <= have.width() && need.height() <= have.height())
            << sub->widget()->objectName().toStdString() << " needs " << need.width() << "x" << need.height() << ", has "
            << have.width() << "x" << have.height();
    }
    // Every pair of tiled windows is compared, so no two overlap.
    for (int i = 0; i < subs.size(); ++i)
        for (int j = i + 1; j < subs.size(); ++j)
            EXPECT_FALSE(subs[i]->geometry().intersects(subs[j]->geometry())) << i << " overlaps " << j;
}

TEST_F(SiteEntryTest, DeleteInTheGridDiscardsAStagedRecordAfterAQuestionNamingIt)
{
    // stage(2) stages 880000100000 and 880000100001, and row 1 is the second.
    stage(2);
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    clickGridRow(1);
    ASSERT_EQ(f("BILL_CODE")->asString(), QStringLiteral("880000100001"));
    kv::DBGrid *grid = w->DataView1->DataViewGrid;

    // The first Delete is answered with Cancel and keeps both records. The second is answered with
    // Ok and removes the clicked one.
    host->dialogs->answers.enqueue(Dialogs::Cancel);
    QTest::keyClick(grid, Qt::Key_Delete);
    ASSERT_EQ(host->dialogs->messages.size(), 1);
    EXPECT_TRUE(host->dialogs->last().text.contains(QStringLiteral("880000100001"))) << host->dialogs->last().text.toStdString();
    EXPECT_EQ(host->dialogs->last().icon, Dialogs::Icon::Question);
    EXPECT_EQ(host->dialogs->last().defaultButton, Dialogs::Cancel);
    EXPECT_EQ(stagedCodes().size(), 2) << "Cancel keeps it";

    host->dialogs->answers.enqueue(Dialogs::Ok);
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(stagedCodes(), QStringList{QStringLiteral("880000100000")});
    EXPECT_EQ(w->adoInput->recordCount(), 1);
    // What is typed next is a new record, not the staged one the grid moved to.
    EXPECT_EQ(w->adoInput->state(), kv::DataSetState::Insert);
    EXPECT_EQ(focusName(), QStringLiteral("bill_code"));
}

// The same walk through the focus order as the keyboard-only test in the rules file, typed with
// the fixture's typeText helper.
TEST_F(SiteEntryTest, KeyboardOnlyEntryOfAThreePieceWaybill)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    w->ComboBox1->setCurrentText(QStringLiteral("超长"));
    w->bill_code->setFocus();
    typeText(QStringLiteral("880000000401"));
    enter();
    EXPECT_EQ(QApplication::focusWidget(), w->DBEditEh2);
    typeText(QStringLiteral("45.5"));
    enter();
    EXPECT_EQ(QApplication::focusWidget(), w->DBEditEh3);
    typeText(QStringLiteral("3"));
    enter();
    EXPECT_EQ(QApplication::focusWidget(), w->Memo1) << "more than one piece opens the sub-waybill box";
    typeText(QStringLiteral("A1"));
    enter();
    EXPECT_EQ(QApplication::focusWidget(), w->Memo1) << "one number still missing";
    typeText(QStringLiteral("A2"));
    enter();
    EXPECT_EQ(QApplication::focusWidget(), w->DBLookupComboboxEh1);
    typeText(QStringLiteral("杭州西湖网点"));
    enter();
    EXPECT_EQ(QApplication::focusWidget(), w->DBEditEh4);
    typeText(QStringLiteral("西湖大道1号"));
    enter(); // saves this record and starts the next

    ASSERT_TRUE(host->dialogs->messages.isEmpty()) << host->dialogs->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w->adoInput->state(), kv::DataSetState::Insert);
    EXPECT_EQ(w->adoInput->recordCount(), 1);
    EXPECT_EQ(stagedCodes(), QStringList{QStringLiteral("880000000401")});
    w->adoInput->cancel();
    w->adoInput->first();
    EXPECT_EQ(f("BILL_CODE_SUB")->asString(), QStringLiteral(";A1;A2;"));
    EXPECT_EQ(f("ACCEPT_ADDRESS")->asString(), QStringLiteral("西湖大道1号"));
    EXPECT_DOUBLE_EQ(f("WEIGHT")->asFloat(), 45.5);
    EXPECT_EQ(f("PIECE_NUMBER")->asInteger(), 3);
}
