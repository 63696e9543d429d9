// The upload steps on their own, without a window: a staging store, an embedded server and the
// datasets a window would pass.
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "data/ClientDataSet.h"
#include "entry/BigGoodsRules.h"
#include "entry/BigGoodsStaging.h"
#include "entry/BigGoodsUpload.h"
#include "server/SqliteServer.h"
#include "staging/StagingDatabase.h"
#include "staging/StagingQuery.h"
#include "support/FaultyServer.h"
#include "support/QtPrinters.h"

namespace up = kv::BigGoodsUpload;

namespace {

// Turns a UTF-8 literal into a QString.
QString u(const char *utf8) { return QString::fromUtf8(utf8); }

// Markers the entry window writes into ACCEPT_ADDRESS. As the tests below show, the site profile
// holds back any marked record, while the center profile holds back only signed-for ones.
const QString kCutOff = u(kv::EntryMarkers::kCutOff);
const QString kSignedFor = u(kv::EntryMarkers::kSignedFor);

// Each test gets a fresh staging file in a temporary directory and a SQLite server loaded with the
// server schema. The datasets reach that server through FaultyServer, which records each query and
// can drop an answer after a commit.
class UploadSteps : public ::testing::Test {
protected:
    QTemporaryDir dir;
    kv::SqliteServer server;
    kvtest::FaultyServer faulty{server};
    // Held by pointer so a test can replace the store with a new file.
    std::unique_ptr<kv::StagingDatabase> db;
    kv::StagingQuery staged;
    // buffer, errors and command query the server; scans is a local dataset with just a number and
    // a date.
    kv::ClientDataSet buffer, errors, scans, command;
    // Passed to every upload, so it is what the server's SAVE_DATE shows.
    const QDateTime saveDate{QDate(2024, 5, 20), QTime(10, 0)};

    void SetUp() override
    {
        server.executeScriptFile(QStringLiteral(KV_SOURCE_DIR "/host/schema/server_schema.sql"));
        db = std::make_unique<kv::StagingDatabase>(dir.filePath(QStringLiteral("LocalData.mdb")), QStringLiteral("pw"));
        // Creates the staging table the inserts below write to.
        kv::BigGoodsStaging::prepareSiteTable(*db);
        staged.setDatabase(db.get());
        staged.setSql(QStringLiteral("select * from TAB_BIG_GOODS"));
        for (kv::ClientDataSet *c : {&buffer, &errors, &command})
            c->setRemoteServer(&faulty);
        scans.createDataSet({{QStringLiteral("BILL_CODE"), kv::FieldType::String, 20},
                             {QStringLiteral("SCAN_DATE"), kv::FieldType::DateTime}});
    }

    // Bundles the datasets in the order up::Datasets takes them.
    up::Datasets ds() { return {&staged, &buffer, &errors, &scans, &command}; }

    // A record as the entry window leaves it staged.
    void stage(const QString &code, const QString &address = u("浦东大道1号"), double dispatchFee = 7.5)
    {
        // Reopening after the insert makes the dataset show the new row, as the window's dataset
        // would.
        put(code, address, dispatchFee);
        staged.close();
        staged.open();
    }

    // Many records at once, in one transaction, and the dataset opened once after them.
    void stage(const QStringList &codes, const QString &heldBack = {})
    {
        {
            // One transaction for the whole batch. The record named heldBack gets the cut-off
            // marker instead of an address.
            kv::StagingDatabase::Transaction tx(*db);
            for (const QString &code : codes)
                put(code, code == heldBack ? kCutOff : u("浦东大道1号"), 7.5);
            tx.commit();
        }
        staged.close();
        staged.open();
    }

    // Inserts one fixed record; only the number, the address and the dispatch fee vary, bound to ?
    // 1, 2 and 3. Weight 90.5, 2 pieces and sub-numbers ";A1;" are what later checks read back.
    void put(const QString &code, const QString &address, double dispatchFee)
    {
        kv::StagingDatabase::Statement ins(
            *db, QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, ACCEPT_ADDRESS, "
                                "DISPATCH_SITE, SEND_SITE, REGISTER_MAN, SEND_FINANCE_CENTER, DISPATCH_FINANCE_CENTER, "
                                "DISPATCH_UNDERLING_SITE, DISPATCH_FEE, BIG_GOODS_FEE, REGISTER_DATE, REGISTER_SITE, "
                                "REMARK, DISPATCH_POUNDAGE, SEND_POUNDAGE, CENTER_ACCEPT_FEE, BILL_CODE_SUB, "
                                "Big_Goods_Type) values (?,'2024-05-18 09:00:00',90.5,2,?,'北京朝阳网点','上海浦东网点',"
                                "'王建国','上海财务中心','北京财务中心','北京朝阳网点',?,77.25,'2024-05-18 09:01:00',"
                                "'上海浦东网点',' ',0,0,12.345,';A1;','超重')"));
        ins.bind(1, code);
        ins.bind(2, address);
        ins.bind(3, dispatchFee);
        ins.step();
    }

    // Reads one column straight from the staging file, ordered by number, so expected lists are in
    // number order. The column name is pasted into the SQL.
    QStringList stagedCodes(const char *column = "BILL_CODE")
    {
        kv::StagingDatabase::Statement q(
            *db, QStringLiteral("select %1 from TAB_BIG_GOODS order by BILL_CODE").arg(QLatin1String(column)));
        QStringList out;
        while (q.step())
            out << q.value(0).toString();
        return out;
    }

    // Reads one server column as text: null becomes "<null>" and dates use one fixed format, so
    // rows compare as strings.
    QStringList serverValues(const char *column = "BILL_CODE")
    {
        QStringList out;
        for (const kv::Row &r : server.open(QStringLiteral("select %1 from TAB_BIG_GOODS order by BILL_CODE")
                                                .arg(QLatin1String(column)))
                                    .rows)
            out << (!r[0].isValid()                          ? QStringLiteral("<null>")
                    : r[0].typeId() == QMetaType::QDateTime ? r[0].toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                                             : r[0].toString());
        return out;
    }

    // Runs the copy, the apply on the server and the clean-up of the store, with the fixed save
    // date.
    up::Outcome upload(const up::Profile &profile = up::siteProfile())
    {
        return up::copyApplyAndClean(ds(), profile, saveDate);
    }

    // Adds one scan row to the named scan table.
    void addScan(const char *table, const char *code, const char *at, const char *site)
    {
        server.execute(QStringLiteral("insert into %1 (BILL_CODE, SCAN_DATE, SCAN_SITE) values (?, ?, ?)").arg(QLatin1String(table)),
                       {u(code), u(at), u(site)});
    }
};

QDateTime at(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

// ---------------------------------------------------------------- first scans and signatures

TEST_F(UploadSteps, FirstScanIsTheEarliestArrivalOrDepartureAtTheProfilesSites)
{
    // B1's earliest scan at a site-profile site is the 03-01 08:00 departure. The center profile
    // knows only 上海分拨中心, so it gives 03-02 10:00. B2 is scanned only at a site neither profile
    // lists, so it gets no row. For B4, the site profile picks 03-04 at 杭州中转仓 over 03-05.
    addScan("TAB_SCAN_COME", "B1", "2024-03-02 10:00:00", "上海分拨中心");
    addScan("TAB_SCAN_SEND", "B1", "2024-03-01 08:00:00", "杭州中转站");
    addScan("TAB_SCAN_COME", "B1", "2024-02-01 00:00:00", "北京朝阳网点"); // not a listed center
    addScan("TAB_SCAN_SEND", "B2", "2024-03-01 00:00:00", "北京朝阳网点");
    addScan("TAB_SCAN_COME", "B4", "2024-03-05 09:00:00", "南昌中转");
    addScan("TAB_SCAN_COME", "B4", "2024-03-04 09:00:00", "杭州中转仓");
    addScan("TAB_SCAN_COME", "B5", "2024-03-01 00:00:00", "上海分拨中心"); // not in the batch

    // A full batch: the four waybills and 995 without any scan.
    QStringList batch{QStringLiteral("B1"), QStringLiteral("B2"), QStringLiteral("B3"), QStringLiteral("B4")};
    // 4 + 995 = 999 numbers, the size of one query as the next test shows.
    for (int i = 0; i < 995; ++i)
        batch << QStringLiteral("N%1").arg(i);
    const struct {
        up::Profile profile;
        QMap<QString, QDateTime> expected;
    } cases[] = {
        {up::siteProfile(), {{QStringLiteral("B1"), at("2024-03-01 08:00:00")}, {QStringLiteral("B4"), at("2024-03-04 09:00:00")}}},
        {up::centerProfile(), {{QStringLiteral("B1"), at("2024-03-02 10:00:00")}}}, // 上海分拨中心 alone
    };
    for (const auto &c : cases) {
        // The query must return bill_code and a DateTime mdate, the columns loadFirstScans reads.
        const QString sql = up::firstScanQuery(c.profile, batch);
        const kv::ResultSet rs = server.open(sql);
        const int bill = kv::indexOfField(rs.fields, QStringLiteral("bill_code"));
        const int mdate = kv::indexOfField(rs.fields, QStringLiteral("mdate"));
        ASSERT_GE(bill, 0);
        ASSERT_GE(mdate, 0);
        EXPECT_EQ(rs.fields[mdate].type, kv::FieldType::DateTime);
        QMap<QString, QDateTime> first;
        for (const kv::Row &r : rs.rows)
            first.insert(r[bill].toString(), r[mdate].toDateTime());
        EXPECT_EQ(first, c.expected);

        // The hinted indexes are the ones the engine searches.
        QStringList plan;
        // Each plan row's last column is its text; both scan tables must be searched through their
        // indexes.
        for (const kv::Row &r : server.open(QStringLiteral("EXPLAIN QUERY PLAN ") + sql).rows)
            plan << r.last().toString();
        const QString planText = plan.join(QLatin1Char('\n'));
        EXPECT_TRUE(planText.contains(QLatin1String("INDEX TAB_SCAN_COME_I"))) << planText.toStdString();
        EXPECT_TRUE(planText.contains(QLatin1String("INDEX TAB_SCAN_SEND_I"))) << planText.toStdString();
    }
}

TEST_F(UploadSteps, AnApostropheInAWaybillNumberIsDoubledInTheFirstScanQuery)
{
    addScan("TAB_SCAN_COME", "88'01", "2024-03-02 10:00:00", "上海分拨中心");
    // "88'01" must appear as '88''01' in the SQL. Loading then finds only its scan, because 8802
    // has none.
    EXPECT_TRUE(up::firstScanQuery(up::siteProfile(), {u("88'01")}).contains(u("in ('88''01')")));
    up::loadFirstScans(ds(), up::siteProfile(), {u("88'01"), u("8802")});
    ASSERT_EQ(scans.recordCount(), 1);
    EXPECT_EQ(scans.rowAt(0)[0].toString(), u("88'01"));
}

TEST_F(UploadSteps, FirstScansAndSignaturesAreFetched999NumbersAtATime)
{
    QStringList codes;
    for (int i = 0; i < 1000; ++i)
        codes << QStringLiteral("88%1").arg(i, 10, 10, QLatin1Char('0'));
    server.execute(u("insert into TAB_SIGN (BILL_CODE, SIGN_DATE, RECORD_SITE) values ('880000000999', '2024-05-19 16:00:00', '北京朝阳网点')"));

    // Counts the quoted numbers in each recorded query that names the table. A first-scan query
    // names each number twice, so its count is halved.
    const auto numbersPerQuery = [this](const char *table) {
        QList<int> counts;
        for (const QString &sql : faulty.opened)
            if (sql.contains(QLatin1String(table)))
                counts << int(sql.count(QLatin1String("'88"))) / (QLatin1String(table) == QLatin1String("TAB_SCAN_COME") ? 2 : 1);
        return counts;
    };
    up::loadFirstScans(ds(), up::siteProfile(), codes);
    // 1000 numbers go out as one query of 999 and one of 1.
    EXPECT_EQ(numbersPerQuery("TAB_SCAN_COME"), (QList<int>{999, 1}));

    faulty.opened.clear();
    // Signatures are fetched through the command dataset. recordSite gives the signing site, or
    // nullopt for an unsigned number.
    kv::SignedForLookup signs(command);
    signs.prefetch(codes);
    EXPECT_EQ(numbersPerQuery("tab_sign"), (QList<int>{999, 1}));
    EXPECT_EQ(signs.recordSite(QStringLiteral("880000000999")), std::optional<QString>(u("北京朝阳网点")));
    EXPECT_EQ(signs.recordSite(QStringLiteral("880000000001")), std::nullopt);
}

// ---------------------------------------------------------------- re-check

TEST_F(UploadSteps, TheRecheckClearsTheMarkersItsProfileKnows)
{
    stage(QStringLiteral("880000000001"), kCutOff);
    stage(QStringLiteral("880000000002"), kSignedFor);
    stage(QStringLiteral("880000000003"), kSignedFor + kCutOff);
    stage(QStringLiteral("880000000004"), u("浦东大道1号"));
    // Only posts the current record, so any change to the rows comes from the re-check itself.
    const auto repost = [this] { staged.post(); };

    // The center knows only the signed-for marker and keeps it for its window to test; the
    // site window's other markers are cleared.
    up::recheck(ds(), up::centerProfile(), repost);
    // With the center profile, the cut-off and the combined marker are cleared to empty,
    // signed-for is kept, and a real address is untouched. The site profile then clears signed-for
    // as well.
    EXPECT_EQ(stagedCodes("ACCEPT_ADDRESS"), (QStringList{QString(), kSignedFor, QString(), u("浦东大道1号")}));

    up::recheck(ds(), up::siteProfile(), repost);
    EXPECT_EQ(stagedCodes("ACCEPT_ADDRESS"), (QStringList{QString(), QString(), QString(), u("浦东大道1号")}));
}

TEST_F(UploadSteps, TheRecheckWritesOnlyRecordsWhoseValuesChange)
{
    stage(QStringLiteral("880000000001"));
    stage(QStringLiteral("880000000002"), kSignedFor);
    stage(QStringLiteral("880000000003"));
    // The trigger logs each updated row, so WRITES shows which records the re-check actually
    // rewrote.
    db->execute(QStringLiteral("create table WRITES (BILL_CODE varchar(20))"));
    {
        kv::StagingDatabase::Statement trigger(*db, QStringLiteral("create trigger COUNT_WRITES after update on TAB_BIG_GOODS "
                                                                  "begin insert into WRITES values (new.BILL_CODE); end"));
        trigger.step();
    }
    // Rules that change one record and leave the others as they were.
    up::recheck(ds(), up::siteProfile(), [this] {
        if (staged.fieldByName(QStringLiteral("BILL_CODE"))->asString() == QLatin1String("880000000003"))
            staged.fieldByName(QStringLiteral("WEIGHT"))->setAsFloat(99);
        staged.post();
    });
    kv::StagingDatabase::Statement q(*db, QStringLiteral("select BILL_CODE from WRITES order by BILL_CODE"));
    QStringList written;
    while (q.step())
        written << q.value(0).toString();
    // 002 is written because its marker was cleared and 003 because its weight changed. 001 is
    // unchanged and is not written.
    EXPECT_EQ(written, (QStringList{QStringLiteral("880000000002"), QStringLiteral("880000000003")}));
}

TEST_F(UploadSteps, RecordsSavedBeforeARecheckRefusalKeepWhatWasWritten)
{
    stage(QStringLiteral("880000000001"), kSignedFor);
    stage(QStringLiteral("880000000002"), kSignedFor);
    // The rules abort on the second record. The first record's cleared marker must already be in
    // the store.
    EXPECT_THROW(up::recheck(ds(), up::siteProfile(),
                             [this] {
                                 if (staged.fieldByName(QStringLiteral("BILL_CODE"))->asString() == QLatin1String("880000000002"))
                                     kv::abortSilently(); // the rules refuse the second record
                                 staged.post();
                             }),
                 kv::Abort);
    // Drops the second record's unposted edit, which is left in the dataset after the abort.
    staged.cancel();
    EXPECT_EQ(stagedCodes("ACCEPT_ADDRESS"), (QStringList{QString(), kSignedFor}));
}

// ---------------------------------------------------------------- copy, apply, clean-up

TEST_F(UploadSteps, MarkedRecordsAreNeitherSentNorDeleted)
{
    const struct {
        const char *name;
        up::Profile profile;
        QStringList stay;
    } cases[] = {
        {"site", up::siteProfile(), {QStringLiteral("880000000001"), QStringLiteral("880000000002"), QStringLiteral("880000000003")}},
        {"center", up::centerProfile(), {QStringLiteral("880000000002")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both server and store are emptied so each profile starts from the same four records.
        server.execute(QStringLiteral("delete from TAB_BIG_GOODS"));
        db->execute(QStringLiteral("delete from TAB_BIG_GOODS"));
        stage(QStringLiteral("880000000001"), kCutOff);
        stage(QStringLiteral("880000000002"), kSignedFor);
        stage(QStringLiteral("880000000003"), kSignedFor + kCutOff);
        stage(QStringLiteral("880000000004"));
        const up::Outcome out = upload(c.profile);
        EXPECT_EQ(stagedCodes(), c.stay);
        // Held-back records count as failed, and the rest as saved: site 1 saved and 3 failed;
        // center 3 saved and 1 failed.
        EXPECT_EQ(out.saved, 4 - int(c.stay.size()));
        EXPECT_EQ(out.failed, int(c.stay.size()));
        EXPECT_EQ(serverValues().size(), 4 - c.stay.size());
        for (const QString &code : c.stay)
            EXPECT_FALSE(serverValues().contains(code)) << code.toStdString();
        EXPECT_EQ(staged.recordCount(), c.stay.size()) << "the dataset shows what the store holds";
    }
}

TEST_F(UploadSteps, EachProfileSendsItsOwnColumns)
{
    const struct {
        const char *name;
        up::Profile profile;
        // The site profile sends a dispatch fee of 0 in place of the staged 7.5, while the center
        // sends 7.5 and replaces the address with fixed text. Both send REMARK as null although '
        // ' was staged.
        QStringList row; // ACCEPT_ADDRESS, DISPATCH_FEE, BILL_CODE_SUB, REMARK, SAVE_DATE, CENTER_ACCEPT_FEE
    } cases[] = {
        {"site", up::siteProfile(), {u("浦东大道1号"), QStringLiteral("0"), QStringLiteral(";A1;"), QStringLiteral("<null>"), QStringLiteral("2024-05-20 10:00:00"), QStringLiteral("12.345")}},
        // A record the site window staged keeps its sub-waybill numbers when the center uploads it.
        {"center", up::centerProfile(), {u("代理录入"), QStringLiteral("7.5"), QStringLiteral(";A1;"), QStringLiteral("<null>"), QStringLiteral("2024-05-20 10:00:00"), QStringLiteral("12.345")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.execute(QStringLiteral("delete from TAB_BIG_GOODS"));
        stage(QStringLiteral("880000000001"));
        EXPECT_EQ(upload(c.profile).saved, 1);
        QStringList row;
        for (const char *column : {"ACCEPT_ADDRESS", "DISPATCH_FEE", "BILL_CODE_SUB", "REMARK", "SAVE_DATE", "CENTER_ACCEPT_FEE"})
            row << serverValues(column).value(0);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(serverValues("SEND_DATE"), QStringList{QStringLiteral("2024-05-18 09:00:00")});
    }
}

TEST_F(UploadSteps, AnUploadCutOffAfterTheServersCommitIsSafeToRunAgain)
{
    for (const char *code : {"880000000001", "880000000002", "880000000003"})
        stage(QString::fromLatin1(code));
    // The server commits but the client gets no answer. The upload reports applyFailed and keeps
    // all three records staged.
    faulty.loseAnswerAfterCommit = true;
    up::Outcome out = upload();
    EXPECT_TRUE(out.applyFailed);
    EXPECT_EQ(out.saved, 0);
    EXPECT_EQ(out.failed, 3);
    EXPECT_EQ(stagedCodes().size(), 3) << "nothing is known to have arrived";
    EXPECT_EQ(serverValues().size(), 3) << "but it did";

    faulty.loseAnswerAfterCommit = false;
    // The second run finds all three already on the server with the same content. It counts them
    // as saved and already on the server, empties the store and adds no second copy.
    out = upload();
    EXPECT_FALSE(out.applyFailed);
    EXPECT_EQ(out.saved, 3);
    EXPECT_EQ(out.alreadyOnServer, 3);
    EXPECT_EQ(out.failed, 0);
    EXPECT_TRUE(out.refusals.isEmpty());
    EXPECT_TRUE(stagedCodes().isEmpty());
    EXPECT_EQ(serverValues().size(), 3) << "one copy each";
    EXPECT_EQ(up::resultText(up::siteProfile(), out), u("详细：保存成功 3,保存失败0条."));
}

TEST_F(UploadSteps, AWaybillTheServerHoldsWithOtherContentStaysStagedWithItsReason)
{
    stage(QStringLiteral("880000000001"));
    stage(QStringLiteral("880000000002"));
    // The server's copy of 002 differs in date and weight, so the upload must refuse 002 rather
    // than overwrite it.
    server.execute(u("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER) "
                     "values ('880000000002', '2024-05-01 08:00:00', 45, 1)"));
    const up::Outcome out = upload();
    EXPECT_EQ(out.saved, 1);
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(out.refused, QStringList{QStringLiteral("880000000002")});
    ASSERT_EQ(out.refusals.size(), 1);
    EXPECT_EQ(up::refusalDetails(out), u("880000000002：服务器上已有此单号的记录，内容与本地不同，未上传"));
    EXPECT_EQ(stagedCodes(), QStringList{QStringLiteral("880000000002")});
    // In number order: 001 as uploaded (90.5), then the server's own 002 (45).
    EXPECT_EQ(serverValues("WEIGHT"), (QStringList{QStringLiteral("90.5"), QStringLiteral("45")})) << "the server's copy is untouched";
    ASSERT_EQ(errors.recordCount(), 1);
    EXPECT_EQ(errors.rowAt(0)[0].toString(), QStringLiteral("880000000002"));
    // No pending changes are left in buffer or errors.
    EXPECT_EQ(buffer.changeCount() + errors.changeCount(), 0) << "a closing window has nothing to ask about";
}

TEST_F(UploadSteps, AFailedCleanUpKeepsTheCountsAndEveryRecord)
{
    stage(QStringLiteral("880000000001"));
    stage(QStringLiteral("880000000002"));
    {
        // Makes every delete from the store abort with a disk error, so the clean-up fails after
        // the server has the records.
        kv::StagingDatabase::Statement trigger(*db, QStringLiteral("create trigger NO_DELETE before delete on TAB_BIG_GOODS "
                                                                  "begin select raise(abort, 'disk I/O error'); end"));
        trigger.step();
    }
    up::Outcome out = upload();
    EXPECT_EQ(out.saved, 2);
    EXPECT_EQ(out.failed, 0);
    EXPECT_TRUE(out.cleanUpError.contains(QLatin1String("disk I/O error"))) << out.cleanUpError.toStdString();
    EXPECT_EQ(stagedCodes().size(), 2);

    db->execute(QStringLiteral("drop trigger NO_DELETE"));
    // With the trigger gone, a rerun finds both records on the server, counts them as saved and
    // already there, and cleans the store.
    out = upload();
    EXPECT_EQ(out.saved, 2);
    EXPECT_EQ(out.alreadyOnServer, 2);
    EXPECT_TRUE(out.cleanUpError.isEmpty());
    EXPECT_TRUE(stagedCodes().isEmpty());
    EXPECT_EQ(serverValues().size(), 2);
}

TEST_F(UploadSteps, CorrectionsAndTheCleanUpOfARemovedStoreFailWithTheStoresError)
{
    // Both write inside a transaction of their own: the re-check its corrections (a marker it
    // clears), the upload its clean-up.
    const struct {
        const char *name;
        QString address;
        std::function<QString()> run;
    } cases[] = {
        {"re-check", kCutOff,
         [this] {
             QString error;
             try {
                 up::recheck(ds(), up::siteProfile(), [this] { staged.post(); });
             } catch (const kv::Error &e) {
                 error = e.message();
             }
             staged.cancel();
             return error;
         }},
        {"clean-up", u("浦东大道1号"),
         [this] {
             const up::Outcome out = upload();
             EXPECT_EQ(out.saved, 1);
             return out.cleanUpError;
         }},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Detaches the dataset before the old store is destroyed and a new one takes its place.
        staged.setDatabase(nullptr);
        // A new file for each case, so removing one case's files leaves the next case's store
        // intact.
        db = std::make_unique<kv::StagingDatabase>(dir.filePath(QStringLiteral("Removed%1.mdb").arg(++n)), QStringLiteral("pw"));
        kv::BigGoodsStaging::prepareSiteTable(*db);
        staged.setDatabase(db.get());
        stage(QStringLiteral("88000000000%1").arg(n), c.address);
        // Removes the file together with its -wal and -shm companions, so the store has nothing
        // left on disk to write into.
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(db->path() + QString::fromLatin1(suffix));
        const QString error = c.run();
        // Both the re-check's write and the clean-up's delete must fail with the store's "removed"
        // error text.
        EXPECT_TRUE(error.contains(u("已被删除或移走"))) << "written into a removed file: " << error.toStdString();
    }
}

TEST_F(UploadSteps, TheCleanUpLeavesRecordsStagedMeanwhileByTheOtherWindow)
{
    // After this stage call the dataset has been read. 880000000009 is then added straight to the
    // file and is never taken for upload, so the clean-up must leave it.
    stage(QStringLiteral("880000000001"));
    // The center window stages a record into the same file after this window read the store.
    db->execute(QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, PIECE_NUMBER, DISPATCH_SITE, SEND_SITE, "
                               "REGISTER_MAN, SEND_FINANCE_CENTER, DISPATCH_FINANCE_CENTER, DISPATCH_UNDERLING_SITE) "
                               "values ('880000000009', '2024-05-18 09:00:00', 1, 'a', 'b', 'c', 'd', 'e', 'f')"));
    EXPECT_EQ(upload().saved, 1);
    EXPECT_EQ(stagedCodes(), QStringList{QStringLiteral("880000000009")});
}

// The clean-up must delete the records it took and nothing else, whatever happened to the file's
// rowids in between. In the five cases, rowids are shifted, a new row goes in at rowid -5, 003 is
// moved so a new row can sit at rowid 50 between the others, and a taken record is already gone.
TEST_F(UploadSteps, TheCleanUpRemovesExactlyTheTakenRecordsWhateverTheFilesOrder)
{
    // What the other window did to the file after this window read it, before the clean-up.
    const struct {
        const char *name;
        const char *meanwhile;
        QStringList left;
    } cases[] = {
        {"nothing", nullptr, {}},
        {"rows moved to another place in the file",
         "update TAB_BIG_GOODS set rowid = rowid + 100 where BILL_CODE in ('880000000001', '880000000002')", {}},
        {"a record staged ahead of the others in the file",
         "insert into TAB_BIG_GOODS (rowid, BILL_CODE, SEND_DATE, PIECE_NUMBER, DISPATCH_SITE, SEND_SITE, "
         "REGISTER_MAN, SEND_FINANCE_CENTER, DISPATCH_FINANCE_CENTER, DISPATCH_UNDERLING_SITE) values (-5, "
         "'880000000009', '2024-05-18 09:00:00', 1, 'a', 'b', 'c', 'd', 'e', 'f')",
         {QStringLiteral("880000000009")}},
        {"a record staged between the others",
         "update TAB_BIG_GOODS set rowid = rowid + 100 where BILL_CODE = '880000000003'; "
         "insert into TAB_BIG_GOODS (rowid, BILL_CODE, SEND_DATE, PIECE_NUMBER, DISPATCH_SITE, SEND_SITE, "
         "REGISTER_MAN, SEND_FINANCE_CENTER, DISPATCH_FINANCE_CENTER, DISPATCH_UNDERLING_SITE) values (50, "
         "'880000000009', '2024-05-18 09:00:00', 1, 'a', 'b', 'c', 'd', 'e', 'f')",
         {QStringLiteral("880000000009")}},
        {"a record it uploaded itself", "delete from TAB_BIG_GOODS where BILL_CODE = '880000000002'", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.execute(QStringLiteral("delete from TAB_BIG_GOODS"));
        db->execute(QStringLiteral("delete from TAB_BIG_GOODS"));
        for (const char *code : {"880000000001", "880000000002", "880000000003"})
            stage(QString::fromLatin1(code));
        if (c.meanwhile)
            for (const QString &sql : QString::fromLatin1(c.meanwhile).split(QStringLiteral("; ")))
                db->execute(sql);
        const up::Outcome out = upload();
        EXPECT_EQ(out.saved, 3);
        EXPECT_TRUE(out.cleanUpError.isEmpty()) << out.cleanUpError.toStdString();
        EXPECT_EQ(stagedCodes(), c.left);
        EXPECT_EQ(serverValues().size(), 3);
    }
}

TEST_F(UploadSteps, ARecordLeftAmongMoreThanOneStatementsWorthOfUploadedOnesIsTheOnlyOneLeft)
{
    // 501 records leave the store, more than one delete statement names; the one that stays is
    // among the first 500, so the store is not emptied whole and the last statement names the
    // 501st alone.
    QStringList codes;
    // 502 numbers. The one at index 250 stays and 501 leave, more than the 500 per delete
    // statement the test's comment counts, so two statements are needed.
    for (int i = 0; i < 502; ++i)
        codes << QStringLiteral("88%1").arg(i, 10, 10, QLatin1Char('0'));
    const QString stays = codes[250];
    const struct {
        const char *name;
        bool heldBack;
    } cases[] = {{"held back by its marker", true}, {"refused by the server", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.execute(QStringLiteral("delete from TAB_BIG_GOODS"));
        db->execute(QStringLiteral("delete from TAB_BIG_GOODS"));
        // For the refused case, the server first gets a different copy of the number that stays,
        // so 502 rows end up on the server.
        if (!c.heldBack)
            server.execute(u("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER) "
                             "values (?, '2024-05-01 08:00:00', 45, 1)"),
                           {stays});
        stage(codes, c.heldBack ? stays : QString());
        const up::Outcome out = upload();
        EXPECT_EQ(out.saved, 501);
        EXPECT_EQ(out.failed, 1);
        EXPECT_TRUE(out.cleanUpError.isEmpty()) << out.cleanUpError.toStdString();
        EXPECT_EQ(stagedCodes(), QStringList{stays});
        EXPECT_EQ(staged.recordCount(), 1) << "the dataset shows what the store holds";
        EXPECT_EQ(serverValues().size(), c.heldBack ? 501 : 502);
    }
}

// Both windows report saved and failed counts in the same way, but the center's text ends without
// the final period when the apply failed: 2 saved and 3 failed reads "…保存失败3条".
TEST(UploadTexts, TheResultMessageEndsAsEachWindowEndsIt)
{
    up::Outcome normal;
    normal.copied = 5;
    normal.saved = 5;
    up::Outcome failed;
    failed.applyFailed = true;
    failed.copied = 5;
    failed.saved = 2;
    failed.failed = 3;
    EXPECT_EQ(up::resultText(up::siteProfile(), normal), u("详细：保存成功 5,保存失败0条."));
    EXPECT_EQ(up::resultText(up::siteProfile(), failed), u("详细：保存成功 2,保存失败3条."));
    EXPECT_EQ(up::resultText(up::centerProfile(), normal), u("详细：保存成功 5,保存失败0条."));
    EXPECT_EQ(up::resultText(up::centerProfile(), failed), u("详细：保存成功 2,保存失败3条"));
}

} // namespace
