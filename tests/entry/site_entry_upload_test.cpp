/*
 * Drives uploads of staged waybills from the site entry window and checks what the clerk is shown,
 * what stays staged and what the server holds afterwards. Each test stages rows, calls open(),
 * then upload(), and reads the recorded dialogs, stagedCodes() and serverCodes(). faulty wraps the
 * server: it records opened queries, counts statements and fails, refuses or drops the connection
 * on cue. The cases cover an empty store, offline mode, a No answer, batching, refused and failed
 * rows, the re-check, progress display, nested upload requests, and the record the clerk types
 * after each kind of ending.
 */
#include <QLabel>

#include "SiteEntryFixture.h"
#include "frames/frame_DataView.h"
#include "services/ufrm_Progress.h"
#include "support/RecordingDialogs.h"
#include "ui/DBGrid.h"
#include "ui/DataSetModel.h"
#include "entry/EntryUpload.h"
#include "hostapi/HostInterface.h"

using namespace kvtest;
using kv::Dialogs;

TEST_F(SiteEntryTest, UploadOfAnEmptyStoreAsksAndReportsZeroAndZero)
{
    // Even with nothing staged, upload asks for confirmation first, then reports zero saved and
    // zero failed.
    ASSERT_TRUE(open());
    upload();
    EXPECT_EQ(host->dialogs->texts(), (QStringList{QStringLiteral("确定要存储此运单吗?"), QStringLiteral("详细：保存成功 0,保存失败0条.")}));
    EXPECT_EQ(host->dialogs->messages[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(host->dialogs->messages[1].icon, Dialogs::Icon::Information);
    EXPECT_TRUE(serverCodes().isEmpty());
}

TEST_F(SiteEntryTest, OfflineOrNoTouchesNothing)
{
    stage(2);
    // With Offline set to kOfflineDisconnected, upload warns and stops before asking anything, so
    // exactly one message is recorded.
    host->setGlobalValue(QStringLiteral("Offline"), QString(kv::kOfflineDisconnected));
    ASSERT_TRUE(open());
    upload();
    EXPECT_EQ(host->dialogs->texts(), QStringList{QStringLiteral("详细：在脱机状态下无法上传数据到服务器！")});
    EXPECT_EQ(host->dialogs->last().icon, Dialogs::Icon::Warning);

    // Any other Offline value counts as online, so the run goes on to the confirmation.
    host->setGlobalValue(QStringLiteral("Offline"), QStringLiteral("anything else"));
    host->dialogs->clear();
    fill(QStringLiteral("880000000601"), 50, 1, QStringLiteral("北京朝阳网点"));
    // Answering No ends the run at the question: the typed record is neither posted nor staged,
    // and the count stays at 2.
    host->dialogs->answers.enqueue(Dialogs::No);
    upload();
    EXPECT_EQ(host->dialogs->texts(), QStringList{QStringLiteral("确定要存储此运单吗?")});
    EXPECT_TRUE(w->adoInput->isEditing()) << "the record being typed stays in edit";
    EXPECT_EQ(stagedCodes().size(), 2);
    EXPECT_TRUE(serverCodes().isEmpty());
}

TEST_F(SiteEntryTest, ThousandStagedRecordsGoUpInOneApplyWithTwoFirstScanQueries)
{
    stage(1000);
    ASSERT_TRUE(open());
    // Cleared after open() so only the queries made by the upload itself are counted.
    faulty->opened.clear();
    upload();
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：保存成功 1000,保存失败0条."));
    int firstScan = 0;
    // TAB_SCAN_COME queries are the first-scan lookups. For 1000 codes the test expects two of
    // them, batches of 999 and 1.
    for (const QString &sql : faulty->opened)
        if (sql.contains(QStringLiteral("TAB_SCAN_COME")))
            ++firstScan;
    EXPECT_EQ(firstScan, 2) << "999 + 1";
    EXPECT_EQ(serverCodes().size(), 1000);
    EXPECT_TRUE(stagedCodes().isEmpty());
    // After a full success the staging table and adoInput are both empty.
    EXPECT_EQ(w->adoInput->recordCount(), 0);

    // The server holds the record as the re-check left it.
    const kv::ResultSet rs = host->server().open(QStringLiteral(
        "select REGISTER_MAN, DISPATCH_FEE, SAVE_DATE, REMARK, ACCEPT_ADDRESS, SEND_DATE from TAB_BIG_GOODS where BILL_CODE='880000100007'"));
    // Columns follow the select order. 880000100007 is index 7 of stage(1000), numbered from
    // 880000100000, so its typed address is the one ending in 7.
    ASSERT_EQ(rs.rows.size(), 1);
    EXPECT_EQ(rs.rows[0][0].toString(), QStringLiteral("测试员"));
    EXPECT_DOUBLE_EQ(rs.rows[0][1].toDouble(), 0.0);
    EXPECT_TRUE(rs.rows[0][2].toDateTime().isValid());
    EXPECT_FALSE(rs.rows[0][3].isValid()) << "the remark is not uploaded";
    EXPECT_EQ(rs.rows[0][4].toString(), QStringLiteral("浦东大道7号")) << "the typed address is kept";
    EXPECT_EQ(rs.rows[0][5].toDateTime(), QDateTime(QDate(2024, 5, 18), QTime(9, 0))) << "and so is the send date";
}

TEST_F(SiteEntryTest, FirstScansOfTheStagedWaybillsAreLoaded)
{
    // CalcCds receives only waybills that have a first scan, so one row is expected from two
    // staged codes.
    stage(2, QStringLiteral("8800000000")); // 880000000000 has no scan, 880000000001 two at transit centers and an earlier one elsewhere
    ASSERT_TRUE(open());
    upload();
    ASSERT_EQ(w->CalcCds->recordCount(), 1);
    w->CalcCds->first();
    EXPECT_EQ(w->CalcCds->fieldByName(QStringLiteral("BILL_CODE"))->asString(), QStringLiteral("880000000001"));
    EXPECT_EQ(w->CalcCds->fieldByName(QStringLiteral("SCAN_DATE"))->asDateTime(), QDateTime(QDate(2024, 5, 19), QTime(8, 0)));
    // A change count of 0 shows the loaded scans are not pending edits of the dataset.
    EXPECT_EQ(w->CalcCds->changeCount(), 0);
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：保存成功 2,保存失败0条.")) << "first scans do not enter the counts";
}

TEST_F(SiteEntryTest, ARecordTheServerRefusesStaysStagedAndCountsAsFailed)
{
    stage(3);
    // A different server row under 880000100001 makes that staged row refused, while the other two
    // go up.
    host->server().execute(QStringLiteral(
        "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, PIECE_NUMBER) values ('880000100001', '2024-05-01 08:00:00', 1)"));
    ASSERT_TRUE(open());
    upload();
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：保存成功 2,保存失败1条."));
    EXPECT_EQ(stagedCodes(), QStringList{QStringLiteral("880000100001")});
    // The refused code stays in the store and is also listed by refusedBills().
    EXPECT_EQ(w->refusedBills(), QStringList{QStringLiteral("880000100001")});
}

TEST_F(SiteEntryTest, AConnectionThatFailsMidApplyLosesNothingAndTheNextUploadSendsIt)
{
    stage(3);
    ASSERT_TRUE(open());
    // The counter is reset so failAtStatement counts the upload's own statements: the second one
    // sent fails.
    faulty->statements = 0;
    faulty->failAtStatement = 2;
    upload();
    // One failing statement fails all three rows, so the apply goes through whole or not at all,
    // and cdsError holds every row it tried.
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：保存成功 0,保存失败3条."));
    EXPECT_EQ(stagedCodes().size(), 3);
    EXPECT_TRUE(serverCodes().isEmpty());
    EXPECT_EQ(w->cdsError->recordCount(), 3);

    // 0 turns the fault off, and the same staged rows are sent by the next upload.
    faulty->failAtStatement = 0;
    upload();
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：保存成功 3,保存失败0条."));
    EXPECT_EQ(serverCodes().size(), 3);
    EXPECT_TRUE(stagedCodes().isEmpty());
}

TEST_F(SiteEntryTest, StagedRecordsKeepTheirOwnTypeWhateverTheBoxShows)
{
    stage(1, QStringLiteral("8800002"), QStringLiteral("超长"), 50);
    ASSERT_TRUE(open());
    // The box now shows another type, but the staged row is uploaded with its own type and fee of
    // 50.
    w->ComboBox1->setCurrentText(QStringLiteral("超重")); // would demand more than 80 kg
    upload();
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：保存成功 1,保存失败0条."));
    const kv::ResultSet rs = host->server().open(QStringLiteral("select BIG_GOODS_FEE, Big_Goods_Type from TAB_BIG_GOODS"));
    ASSERT_EQ(rs.rows.size(), 1);
    EXPECT_DOUBLE_EQ(rs.rows[0][0].toDouble(), 50.0);
    EXPECT_EQ(rs.rows[0][1].toString(), QStringLiteral("超长"));
}

TEST_F(SiteEntryTest, ARecheckRefusalStopsTheUploadBeforeAnythingIsSent)
{
    stage(2);
    {
        kv::StagingDatabase db(stagingFile(), password());
        // A DISPATCH_UNDERLING_SITE value with an empty DISPATCH_SITE makes the upload's re-check
        // refuse this row.
        db.execute(QStringLiteral("update TAB_BIG_GOODS set DISPATCH_UNDERLING_SITE='已撤销网点', DISPATCH_SITE='' "
                                  "where BILL_CODE='880000100001'"));
    }
    ASSERT_TRUE(open());
    upload();
    // The refusal stops the whole run before anything is sent, so the valid row is held back too.
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：必须填目的站点"));
    EXPECT_TRUE(serverCodes().isEmpty());
    EXPECT_EQ(stagedCodes().size(), 2);
}

TEST_F(SiteEntryTest, AWaybillTheServerHoldsDifferentlyIsNamedMarkedAndCanBeDiscarded)
{
    stage(3);
    host->server().execute(QStringLiteral(
        "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, PIECE_NUMBER) values ('880000100001', '2024-05-01 08:00:00', 1)"));
    ASSERT_TRUE(open());
    upload();
    // The details name each refused code followed by its reason, and refusalReason() returns the
    // same reason for that code.
    const Dialogs::Message &result = host->dialogs->last();
    EXPECT_EQ(result.text, QStringLiteral("详细：保存成功 2,保存失败1条."));
    EXPECT_EQ(result.details, QStringLiteral("880000100001：服务器上已有此单号的记录，内容与本地不同，未上传"));
    EXPECT_EQ(w->refusalReason(QStringLiteral("880000100001")), QStringLiteral("服务器上已有此单号的记录，内容与本地不同，未上传"));

    // The row stays marked in the grid; the record being typed is not.
    kv::DBGrid *grid = w->DataView1->DataViewGrid;
    // Maps a view row to its model row and asks onGetCellParams for column 0's colour, which is
    // what the grid would paint there.
    const auto background = [&](int viewRow) {
        QColor c;
        grid->onGetCellParams(*grid, grid->column(0), grid->dataModel()->modelRowOf(viewRow), c);
        return c;
    };
    // The window stands on a new record after the upload; cancelling it leaves only the refused
    // row in adoInput.
    ASSERT_TRUE(w->adoInput->isEditing());
    w->adoInput->cancel();
    ASSERT_EQ(w->adoInput->recordCount(), 1);
    EXPECT_EQ(background(0), kv::Tfrm_biggoodInput::refusedRowColour());

    // The clerk discards it; the next upload has nothing to refuse and the marker goes.
    w->adoInput->first();
    // Deleting the staged row removes it from the store, so the next run has nothing to refuse and
    // clears the reason.
    w->adoInput->deleteRecord();
    host->dialogs->clear();
    upload();
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：保存成功 0,保存失败0条."));
    EXPECT_TRUE(host->dialogs->last().details.isEmpty());
    EXPECT_TRUE(w->refusalReason(QStringLiteral("880000100001")).isEmpty());
    EXPECT_TRUE(stagedCodes().isEmpty());
    // Worked count: the row inserted on the server beforehand plus the two uploaded in the first
    // run gives 3.
    EXPECT_EQ(serverCodes().size(), 3);
}

namespace {
// Notes, for every message shown, whether the progress window was open and the host's main
// window enabled at that moment.
class ProgressWatchingDialogs : public kvtest::RecordingDialogs {
public:
    // Must be set before any message is shown, since ask() reads it.
    QWidget *mainWindow = nullptr;
    // Each list gains one entry per ask(), in the order the messages appear.
    QList<bool> progressOpen, mainEnabled;
    QStringList progressTexts;
    Button ask(const Message &m) override
    {
        progressOpen << (kv::currentProgress() != nullptr);
        // Records the progress caption at the moment of each message, or an empty string when no
        // progress window is open.
        progressTexts << (kv::currentProgress() ? kv::currentProgress()->lbCaption->text() : QString());
        mainEnabled << mainWindow->isEnabled();
        return RecordingDialogs::ask(m);
    }
};
} // namespace

TEST_F(SiteEntryTest, ALongUploadShowsItsProgressAndGivesTheMainWindowBackOnEveryPath)
{
    stage(1001);
    {
        kv::StagingDatabase db(stagingFile(), password());
        // 880000101000 is index 1000, the last of 1001 codes, so the refusal comes late in the
        // check while the progress window is open.
        db.execute(QStringLiteral("update TAB_BIG_GOODS set DISPATCH_UNDERLING_SITE='已撤销网点', DISPATCH_SITE='' "
                                  "where BILL_CODE='880000101000'"));
    }
    ASSERT_TRUE(open());
    auto watching = std::make_shared<ProgressWatchingDialogs>();
    watching->mainWindow = host.get();
    // From here on messages are recorded in watching, not in host->dialogs.
    kv::Dialogs::install(watching);

    // A refusal of the re-check, shown while the progress window runs.
    upload();
    ASSERT_EQ(watching->texts().size(), 2);
    EXPECT_EQ(watching->texts()[1], QStringLiteral("详细：必须填目的站点"));
    // The confirmation comes before the progress window, with the main window enabled; the refusal
    // comes during progress, with it disabled.
    EXPECT_EQ(watching->progressOpen, (QList<bool>{false, true}));
    EXPECT_TRUE(watching->progressTexts[1].startsWith(QStringLiteral("正在检查暂存的运单 1000/1001")))
        << watching->progressTexts[1].toStdString();
    EXPECT_EQ(watching->mainEnabled, (QList<bool>{true, false}));
    EXPECT_TRUE(host->isEnabled()) << "given back after the refusal";
    EXPECT_EQ(kv::currentProgress(), nullptr);

    // Put right, the upload runs through; the result is shown after the progress window closed.
    {
        kv::StagingDatabase db(stagingFile(), password());
        db.execute(QStringLiteral("update TAB_BIG_GOODS set DISPATCH_UNDERLING_SITE='北京朝阳网点' where BILL_CODE='880000101000'"));
    }
    // Cancel, close and open reload adoInput, so the window sees the corrected row from the store.
    w->adoInput->cancel();
    w->adoInput->close();
    w->adoInput->open();
    // progressTexts is not cleared, since only the last entries of the other lists are read below.
    watching->clear();
    watching->progressOpen.clear();
    watching->mainEnabled.clear();
    upload();
    EXPECT_EQ(watching->last().text, QStringLiteral("详细：保存成功 1001,保存失败0条."));
    // The final result is shown after the progress window has closed and the main window is
    // enabled again.
    EXPECT_EQ(watching->progressOpen.last(), false);
    EXPECT_EQ(watching->mainEnabled.last(), true);
    EXPECT_TRUE(host->isEnabled());
    EXPECT_TRUE(stagedCodes().isEmpty());
}

TEST_F(SiteEntryTest, AClickInsideARunningUploadStartsNothingAndAServerFailureIsShown)
{
    stage(3);
    ASSERT_TRUE(open());
    // The host's save command reaches the window again while the upload is sending its rows.
    int clicksInside = 0;
    // On the first insert statement this calls upload() again from inside the running one.
    // Returning false lets every statement through.
    faulty->refuse = [&](const QString &sql, const QVariantList &) {
        if (sql.startsWith(QStringLiteral("insert"), Qt::CaseInsensitive) && clicksInside++ == 0)
            upload();
        return false;
    };
    upload();
    // One confirmation and one result mean the nested call showed nothing and started no second
    // run.
    EXPECT_EQ(host->dialogs->texts(), (QStringList{QStringLiteral("确定要存储此运单吗?"), QStringLiteral("详细：保存成功 3,保存失败0条.")}))
        << "the click inside asked nothing and uploaded nothing";
    EXPECT_GT(clicksInside, 0);
    EXPECT_EQ(serverCodes().size(), 3);
    // Removed so the next part runs without the nested click.
    faulty->refuse = nullptr;

    // A server that fails the first-scan lookup: the clerk is told, and nothing staged is lost.
    stage(2, QStringLiteral("8800002"));
    w->adoInput->cancel();
    w->adoInput->close();
    w->adoInput->open();
    host->dialogs->clear();
    faulty->arm(1, ServerFault::Fail); // the first call the upload makes on the server
    upload();
    // The confirmation, then the error. The server's message may be in the text or in the details,
    // so either is accepted.
    ASSERT_EQ(host->dialogs->messages.size(), 2);
    EXPECT_EQ(host->dialogs->messages[1].icon, Dialogs::Icon::Error);
    EXPECT_TRUE(host->dialogs->messages[1].details.contains(QStringLiteral("Server I/O error")) ||
                host->dialogs->messages[1].text.contains(QStringLiteral("Server I/O error")))
        << host->dialogs->messages[1].text.toStdString();
    EXPECT_EQ(stagedCodes().size(), 2);
    EXPECT_EQ(serverCodes().size(), 3);
    // The run has ended, so a later upload can start.
    EXPECT_FALSE(w->upload().running());
}

// However an upload ends, the clerk's next waybill is a new record: typed after a refusal, a
// failure or a server that cannot be reached, it never takes the place of a staged one.
struct UploadEnding {
    // Used as the suffix of the generated test name.
    const char *name;
    // Prepares the server or the fault before upload() is called.
    std::function<void(kv::ServerConnection &server, kvtest::FaultyServer &faulty)> arrange;
    // Staged codes expected after the run, in the sorted order stagedCodes() gives.
    QStringList stagedAfterUpload;
};

class SiteUploadEndingTest : public SiteEntryTest, public ::testing::WithParamInterface<UploadEnding> {};

TEST_P(SiteUploadEndingTest, TheWaybillTypedNextIsANewRecord)
{
    const UploadEnding &e = GetParam();
    stage(2);
    ASSERT_TRUE(open());
    // The host is activated so typed keys and focus reach the window's boxes.
    ASSERT_TRUE(host->activate());
    e.arrange(host->server(), *faulty);
    upload();
    // The server is restored before typing, so saving the new record does not meet the fault.
    faulty->reconnect();
    faulty->failAtStatement = 0;
    EXPECT_EQ(stagedCodes(), e.stagedAfterUpload);
    EXPECT_EQ(w->adoInput->state(), kv::DataSetState::Insert) << "the boxes stand on a new record";
    EXPECT_TRUE(w->bill_code->text().isEmpty());
    EXPECT_EQ(focusName(), QStringLiteral("bill_code"));

    host->dialogs->clear();
    typeRecordByKeys(QStringLiteral("880000000702"), QStringLiteral("90"), QStringLiteral("1"), QStringLiteral("北京朝阳网点"));
    // No message and one more staged code show the typed waybill became a new record, not an
    // overwrite of a staged one.
    enter(); // the address box: the record is saved
    EXPECT_TRUE(host->dialogs->messages.isEmpty()) << host->dialogs->texts().join(u'|').toStdString();
    QStringList expected = e.stagedAfterUpload;
    expected << QStringLiteral("880000000702");
    expected.sort();
    EXPECT_EQ(stagedCodes(), expected);
}

// Done leaves nothing staged. RefusedRow keeps 880000100001. A failure on the first applied
// statement and a dropped connection both keep the two codes.
INSTANTIATE_TEST_SUITE_P(
    Endings, SiteUploadEndingTest,
    ::testing::Values(
        UploadEnding{"Done", [](kv::ServerConnection &, kvtest::FaultyServer &) {}, {}},
        UploadEnding{"RefusedRow",
                     [](kv::ServerConnection &server, kvtest::FaultyServer &) {
                         server.execute(QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, PIECE_NUMBER) "
                                                                 "values ('880000100001', '2024-05-01 08:00:00', 1)"));
                     },
                     {QStringLiteral("880000100001")}},
        UploadEnding{"FailedInTheApply",
                     [](kv::ServerConnection &, kvtest::FaultyServer &faulty) {
                         faulty.statements = 0;
                         faulty.failAtStatement = 1;
                     },
                     {QStringLiteral("880000100000"), QStringLiteral("880000100001")}},
        UploadEnding{"ServerGone",
                     [](kv::ServerConnection &, kvtest::FaultyServer &faulty) { faulty.arm(1, kvtest::ServerFault::Drop); },
                     {QStringLiteral("880000100000"), QStringLiteral("880000100001")}}),
    [](const ::testing::TestParamInfo<UploadEnding> &info) { return std::string(info.param.name); });

// A staged record keeps its number: a clerk who types another number over it is asked whether
// that is a parcel of its own, and the staged record is never lost either way.
TEST_F(SiteEntryTest, ANewNumberTypedOverAStagedRecordIsANewRecordOrNothing)
{
    stage(2);
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    // The same staged row is tried with Cancel, then Ok. Cancel leaves it in edit; Ok stages the
    // typed number as a record of its own.
    for (const Dialogs::Button answer : {Dialogs::Cancel, Dialogs::Ok}) {
        SCOPED_TRACE(answer == Dialogs::Ok ? "OK" : "Cancel");
        clickGridRow(1);
        ASSERT_EQ(f("BILL_CODE")->asString(), QStringLiteral("880000100001"));
        w->bill_code->setFocus();
        // Ctrl+A selects the whole number, so the typed text replaces it rather than extending it.
        key(Qt::Key_A, Qt::ControlModifier);
        typeText(QStringLiteral("880000000703"));
        w->DBEditEh4->setFocus();
        host->dialogs->clear();
        host->dialogs->answers.enqueue(answer);
        enter();
        QCoreApplication::processEvents(); // the new record is made after the key
        ASSERT_FALSE(host->dialogs->messages.isEmpty());
        EXPECT_TRUE(host->dialogs->messages[0].text.startsWith(
            QStringLiteral("详细：运单880000100001已经暂存，单号不能改成880000000703。")));
        if (answer == Dialogs::Cancel) {
            EXPECT_EQ(stagedCodes(), (QStringList{QStringLiteral("880000100000"), QStringLiteral("880000100001")}));
            EXPECT_EQ(w->adoInput->state(), kv::DataSetState::Edit) << "the record stays to be put right";
            // Drops the edit so the next pass starts from a clean grid click.
            w->adoInput->cancel();
        } else {
            EXPECT_EQ(stagedCodes(), (QStringList{QStringLiteral("880000000703"), QStringLiteral("880000100000"),
                                                  QStringLiteral("880000100001")}));
            EXPECT_EQ(w->adoInput->state(), kv::DataSetState::Insert);
            EXPECT_EQ(focusName(), QStringLiteral("bill_code"));
        }
    }
    // The staged record is as it was stored.
    kv::StagingDatabase db(stagingFile(), password());
    // stage() gave index 1 the address ending in 1, so reading it back shows neither answer
    // rewrote the stored row.
    kv::StagingDatabase::Statement q(db, QStringLiteral("select ACCEPT_ADDRESS from TAB_BIG_GOODS where BILL_CODE='880000100001'"));
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("浦东大道1号"));
}

// A server that cannot answer the signed-for question never holds a parcel up: the record is
// staged unchecked, and the upload's re-check asks for it (and fails while it cannot).
TEST_F(SiteEntryTest, ARecordIsStagedUncheckedWhenTheServerCannotBeAskedButNotUploaded)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    // arm(1, Drop) drops the connection at the first server call made after arming, which here
    // comes from saving the typed record.
    faulty->arm(1, kvtest::ServerFault::Drop);
    host->dialogs->clear();
    typeRecordByKeys(QStringLiteral("880000000009"), QStringLiteral("90"), QStringLiteral("1"), QStringLiteral("北京朝阳网点"));
    enter();
    EXPECT_TRUE(host->dialogs->messages.isEmpty()) << host->dialogs->texts().join(u'|').toStdString();
    EXPECT_EQ(stagedCodes(), QStringList{QStringLiteral("880000000009")});
    EXPECT_EQ(w->adoInput->state(), kv::DataSetState::Insert);

    // The dropped connection lasts until reconnect() below, so this run still cannot reach the
    // server.
    upload(); // still no server: nothing is sent, nothing is lost
    EXPECT_EQ(stagedCodes(), QStringList{QStringLiteral("880000000009")});
    EXPECT_TRUE(serverCodes().isEmpty());

    faulty->reconnect();
    host->dialogs->clear();
    upload(); // the re-check finds the signature this time: posted, delivered by the signing site
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：保存成功 1,保存失败0条."));
    const kv::ResultSet rs = host->server().open(
        QStringLiteral("select BL_RECORD_AUDITOR, DISPATCH_UNDERLING_SITE from TAB_BIG_GOODS where BILL_CODE='880000000009'"));
    ASSERT_EQ(rs.rows.size(), 1);
    EXPECT_EQ(rs.rows[0][0].toString(), QStringLiteral("1"));
    EXPECT_EQ(rs.rows[0][1].toString(), QStringLiteral("北京朝阳网点"));
}

// The upload guards itself: a run asked for inside a run (from any of its steps) starts nothing,
// whoever asks, and the run that was going on ends as it would have.
TEST_F(SiteEntryTest, AnUploadAskedForInsideAnUploadStartsNothing)
{
    stage(2);
    ASSERT_TRUE(open());
    kv::EntryUpload &run = w->upload();
    kv::EntryUpload::Hooks inner;
    // These hooks mirror the window's own: the site profile, its four datasets with a null last
    // slot, and a repost that posts adoInput.
    inner.profile = kv::BigGoodsUpload::siteProfile();
    inner.datasets = {w->adoInput, w->cdsSave, w->cdsError, w->CalcCds, nullptr};
    inner.repost = [this] { w->adoInput->post(); };
    int asked = 0, started = 0;
    // Fires as each phase of the running upload begins and tries a nested run from there; started
    // counts any that reports it began.
    run.observer.phaseBegins = [&](kv::BigGoodsUpload::Phase) {
        ++asked;
        if (run.run(inner))
            ++started;
    };
    upload();
    // Reset so later uploads are not intercepted.
    run.observer = {};
    EXPECT_GT(asked, 0);
    EXPECT_EQ(started, 0);
    // The outer run still ends normally and sends both rows.
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：保存成功 2,保存失败0条."));
    EXPECT_EQ(serverCodes().size(), 2);
    EXPECT_FALSE(run.running());
}
