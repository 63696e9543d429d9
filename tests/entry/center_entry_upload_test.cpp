// The center's upload through the shared steps.
#include "CenterEntryFixture.h"
#include "entry/BigGoodsRules.h"
#include "hostapi/HostInterface.h"

using namespace kvtest;
using kv::Dialogs;

// Two site-staged rows go to the server through the center's upload and get the center's proxy
// address and fees.
TEST_F(CenterEntryTest, SiteRowsUploadAsProxyEntriesWithTheCentersRules)
{
    stageSiteRows(2);
    // The recording price service answers 10 to every price request in this test.
    RecordingPriceService::result() = 10;
    ASSERT_TRUE(open());
    // The combo is set to a different type to show that an uploaded row keeps the type it was
    // staged with.
    w->ComboBox1->setCurrentText(QStringLiteral("超重")); // each row keeps its own type
    upload();
    EXPECT_EQ(host->dialogs->texts(),
              (QStringList{QStringLiteral("确定要存储此运单吗?"), QStringLiteral("详细：保存成功 2,保存失败0条.")}));
    // Each row the server takes is removed from the staging table.
    EXPECT_TRUE(stagedCodes().isEmpty());
    const kv::ResultSet rs = host->server().open(QStringLiteral(
        "select ACCEPT_ADDRESS, DISPATCH_FEE, CENTER_ACCEPT_FEE, BIG_GOODS_FEE, BILL_CODE_SUB, REMARK, SEND_DATE, "
        "Big_Goods_Type, SEND_SITE, REGISTER_SITE, SEND_POUNDAGE, SAVE_DATE from TAB_BIG_GOODS where BILL_CODE='880000100001'"));
    ASSERT_EQ(rs.rows.size(), 1);
    const kv::Row &r = rs.rows[0];
    EXPECT_EQ(r[0].toString(), QStringLiteral("代理录入"));
    EXPECT_DOUBLE_EQ(r[1].toDouble(), 7.0) << "dispatch price 10 less 3 pieces";
    EXPECT_DOUBLE_EQ(r[2].toDouble(), 10.0);
    EXPECT_DOUBLE_EQ(r[3].toDouble(), 50.0);
    EXPECT_EQ(r[4].toString(), QStringLiteral(";880000100001-1;880000100001-2;")) << "site rows keep their sub-numbers";
    EXPECT_FALSE(r[5].isValid()) << "the remark is not sent";
    EXPECT_EQ(r[6].toDateTime(), QDateTime(QDate(2024, 5, 18), QTime(9, 0))) << "the staged send date";
    EXPECT_EQ(r[7].toString(), QStringLiteral("超长"));
    EXPECT_EQ(r[8].toString(), QStringLiteral("上海浦东网点"));
    EXPECT_EQ(r[9].toString(), QStringLiteral("上海转运中心"));
    EXPECT_DOUBLE_EQ(r[10].toDouble(), 0.0) << "the site's handling charge is left as it was";
    EXPECT_TRUE(r[11].toDateTime().isValid());

    // The first scans count at the distribution center only.
    ASSERT_EQ(w->CalcCds->recordCount(), 1);
    w->CalcCds->first();
    EXPECT_EQ(w->CalcCds->fieldByName(QStringLiteral("BILL_CODE"))->asString(), QStringLiteral("880000100001"));
    // The scan recorded for the first waybill carries its own time, not the staged send date
    // checked above.
    EXPECT_EQ(w->CalcCds->fieldByName(QStringLiteral("SCAN_DATE"))->asDateTime(), QDateTime(QDate(2024, 5, 19), QTime(8, 0)));
}

// Three site rows differ only in the ACCEPT_ADDRESS marker; only the signed-for row stays behind,
// and the cut-off row is sent like an unmarked one.
TEST_F(CenterEntryTest, TheSignedForMarkerAloneHoldsARecordBack)
{
    stageSiteRows(1, QStringLiteral("8800002"), QString::fromUtf8(kv::EntryMarkers::kSignedFor));
    stageSiteRows(1, QStringLiteral("8800003"), QString::fromUtf8(kv::EntryMarkers::kCutOff));
    stageSiteRows(1, QStringLiteral("8800004"));
    ASSERT_TRUE(open());
    upload();
    // The held-back row is counted among the failures.
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：保存成功 2,保存失败1条."));
    EXPECT_EQ(stagedCodes(), QStringList{QStringLiteral("880000200000")});
    EXPECT_EQ(serverCodes(), (QStringList{QStringLiteral("880000300000"), QStringLiteral("880000400000")}));
    kv::StagingDatabase db(stagingFile(), password());
    kv::StagingDatabase::Statement q(db, QStringLiteral("select ACCEPT_ADDRESS from TAB_BIG_GOODS"));
    ASSERT_TRUE(q.step());
    // The held-back row is left exactly as staged, marker included, for a later upload.
    EXPECT_EQ(q.value(0).toString(), QString::fromUtf8(kv::EntryMarkers::kSignedFor)) << "the marker stays";
}

TEST_F(CenterEntryTest, AFailedApplyKeepsExactlyThePendingRowsAndEndsWithoutAPeriod)
{
    stageSiteRows(3);
    stageSiteRows(1, QStringLiteral("8800002"), QString::fromUtf8(kv::EntryMarkers::kSignedFor));
    ASSERT_TRUE(open());
    // Resets the fault's statement counter and makes the second statement of this upload fail.
    faulty->statements = 0;
    faulty->failAtStatement = 2;
    upload();
    ASSERT_GE(host->dialogs->messages.size(), 3);
    // Once the apply fails, all four rows, the held-back one included, count as failed, and this
    // tally has no closing period, unlike the success tallies.
    EXPECT_EQ(host->dialogs->messages[1].text, QStringLiteral("详细：保存成功 0,保存失败4条"));
    EXPECT_TRUE(host->dialogs->messages[2].text.contains(QStringLiteral("Socket error: connection lost")))
        << "the apply's error is shown too";
    // Nothing reached the server and nothing was removed from the store.
    EXPECT_EQ(stagedCodes().size(), 4);
    EXPECT_TRUE(serverCodes().isEmpty());
    EXPECT_EQ(w->cdsError->recordCount(), 3) << "the pending inserts, not the held-back row";

    // With the fault disarmed, the same rows upload and only the signed-for row is still held.
    faulty->failAtStatement = 0;
    host->dialogs->clear();
    upload();
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：保存成功 3,保存失败1条."));
    EXPECT_EQ(stagedCodes(), QStringList{QStringLiteral("880000200000")});
}

// The server already holds 880000100001, so only that row's insert is refused while the other two
// go through.
TEST_F(CenterEntryTest, ARowTheServerRefusesStaysStagedAndIsShownWithTheReason)
{
    stageSiteRows(3);
    host->server().execute(QStringLiteral(
        "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, PIECE_NUMBER) values ('880000100001', '2024-05-01 08:00:00', 1)"));
    ASSERT_TRUE(open());
    upload();
    const QStringList texts = host->dialogs->texts();
    // The confirmation, the tally and a warning listing each refused code followed by its reason.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[1], QStringLiteral("详细：保存成功 2,保存失败1条."));
    EXPECT_TRUE(texts[2].contains(QStringLiteral("880000100001："))) << texts[2].toStdString();
    EXPECT_EQ(host->dialogs->last().icon, Dialogs::Icon::Warning);
    EXPECT_EQ(stagedCodes(), QStringList{QStringLiteral("880000100001")});
    // The window keeps the refused codes for the clerk.
    EXPECT_EQ(w->refusedBills(), QStringList{QStringLiteral("880000100001")});
}

TEST_F(CenterEntryTest, TheUploadReadsTheStoreAfreshSoRowsTheOtherWindowSentAreNotSentAgain)
{
    stageSiteRows(3);
    ASSERT_TRUE(open());
    // The window's dataset loaded all three rows when it opened.
    ASSERT_EQ(w->adoInput->recordCount(), 3);
    execStaging(QStringLiteral("delete from TAB_BIG_GOODS where BILL_CODE='880000100000'")); // the site window uploaded it
    upload();
    EXPECT_EQ(host->dialogs->last().text, QStringLiteral("详细：保存成功 2,保存失败0条."));
    // Only the two rows still in the store are sent; working from the rows loaded at open would
    // have sent three.
    EXPECT_EQ(serverCodes(), (QStringList{QStringLiteral("880000100001"), QStringLiteral("880000100002")}));
}

namespace {

// Answers like the recorder, and notes whether the staging store was inside a transaction
// while a message was up.
class WatchingDialogs : public RecordingDialogs {
public:
    // The store to watch; while it is null, no transaction check is made.
    kv::StagingDatabase *store = nullptr;
    bool shownInTransaction = false;
    // Notes whether the watched store had an open transaction when a message was asked, then
    // answers as the recorder does.
    Button ask(const Message &m) override
    {
        if (store && store->inTransaction())
            shownInTransaction = true;
        return RecordingDialogs::ask(m);
    }
};

} // namespace

// A row naming a site that fails the recheck stops the whole upload, and its message comes only
// after the staging transaction has ended.
TEST_F(CenterEntryTest, ARecheckRefusalIsShownAfterTheStagingTransactionAndNothingIsSent)
{
    stageSiteRows(2);
    execStaging(QStringLiteral("update TAB_BIG_GOODS set DISPATCH_UNDERLING_SITE='已撤销网点', DISPATCH_SITE='' "
                               "where BILL_CODE='880000100001'"));
    ASSERT_TRUE(open());
    auto watching = std::make_shared<WatchingDialogs>();
    // Watches the window's own staging connection, the one the upload uses.
    watching->store = w->conn;
    // The watcher replaces the recorder only for this upload.
    kv::Dialogs::install(watching);
    upload();
    kv::Dialogs::install(nullptr);
    EXPECT_EQ(watching->last().text, QStringLiteral("详细：必须填目的站点"));
    EXPECT_FALSE(watching->shownInTransaction);
    EXPECT_TRUE(serverCodes().isEmpty());
    // The valid row is not sent either: the refusal leaves both rows staged.
    EXPECT_EQ(stagedCodes().size(), 2);
}

TEST_F(CenterEntryTest, OfflineOrNoTouchesNothing)
{
    stageSiteRows(2);
    // While disconnected, the upload stops before even asking for confirmation.
    host->setGlobalValue(QStringLiteral("Offline"), QString(kv::kOfflineDisconnected));
    ASSERT_TRUE(open());
    upload();
    EXPECT_EQ(host->dialogs->texts(), QStringList{QStringLiteral("详细：在脱机状态下无法上传数据到服务器！")});
    host->setGlobalValue(QStringLiteral("Offline"), QString(kv::kOfflineConnected));
    host->dialogs->clear();
    // Answering No to the confirmation question ends the upload with nothing sent and nothing
    // removed.
    host->dialogs->answers.enqueue(Dialogs::No);
    upload();
    EXPECT_EQ(host->dialogs->texts(), QStringList{QStringLiteral("确定要存储此运单吗?")});
    EXPECT_EQ(stagedCodes().size(), 2);
    EXPECT_TRUE(serverCodes().isEmpty());
}

// However the upload ends, the next waybill typed is a new record, and a staged record's number
// changed by the clerk never drops the record it was.
TEST_F(CenterEntryTest, AfterAFailedUploadTheNextWaybillIsNewAndAStagedNumberIsNeverLost)
{
    stageSiteRows(2);
    ASSERT_TRUE(open());
    ASSERT_TRUE(host->activate());
    faulty->arm(1, kvtest::ServerFault::Drop); // the server is gone before the upload asks anything
    upload();
    // Restores the server so the rest of the test can stage and compare.
    faulty->reconnect();
    EXPECT_EQ(stagedCodes().size(), 2);
    // The failed upload still leaves the window on a new record, with focus in the number box.
    EXPECT_EQ(w->adoInput->state(), kv::DataSetState::Insert);
    EXPECT_EQ(QApplication::focusWidget(), w->bill_code);

    host->dialogs->clear();
    // A record typed after the failure is staged as a third row, not written over an earlier one.
    typeRecord(QStringLiteral("880000000801"));
    EXPECT_TRUE(host->dialogs->messages.isEmpty()) << host->dialogs->texts().join(u'|').toStdString();
    EXPECT_EQ(stagedCodes().size(), 3);

    // The clerk chooses a staged record and types another number over it: kept as it was when
    // the clerk goes back to it, and both kept when the new number is a parcel of its own.
    clickRow(0);
    const QString chosen = w->adoInput->fieldByName(QStringLiteral("BILL_CODE"))->asString();
    // Cancel keeps the chosen record as it was, with three staged rows; Ok then keeps it and
    // stages 880000000802 as well, giving four.
    for (const Dialogs::Button answer : {Dialogs::Cancel, Dialogs::Ok}) {
        w->bill_code->setFocus();
        // Ctrl+A selects the staged number so the typing replaces it.
        key(Qt::Key_A, Qt::ControlModifier);
        type(QStringLiteral("880000000802"));
        host->dialogs->answers.enqueue(answer);
        w->DBEditEh4->setFocus();
        // Enter in the address box posts the changed record, which raises the staged-number
        // message that the queued answer closes.
        enter();
        // Lets queued events run before the messages and store are checked.
        QCoreApplication::processEvents();
        ASSERT_FALSE(host->dialogs->messages.isEmpty());
        EXPECT_TRUE(host->dialogs->messages.last().text.startsWith(
            QStringLiteral("详细：运单%1已经暂存，单号不能改成880000000802。").arg(chosen)))
            << host->dialogs->texts().join(u'|').toStdString();
        EXPECT_TRUE(stagedCodes().contains(chosen));
        if (answer == Dialogs::Cancel) {
            EXPECT_EQ(stagedCodes().size(), 3);
        }
    }
    EXPECT_EQ(stagedCodes().size(), 4);
    EXPECT_TRUE(stagedCodes().contains(QStringLiteral("880000000802")));
}
