// The workstation dies between the server's commit of an upload and the local clean-up: a child
// process runs the upload and is killed right after the commit. The next upload must recognise
// the records the server already holds exactly as staged (no duplicate, no false failure) and
// report a record the server holds with other content as failed, with the server's reason.

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

#include "ReliabilityCounts.h"
#include "SavePaths.h"
#include "entry/BigGoodsStaging.h"
#include "entry/ufrm_biggoodInput.h"
#include "server/SqliteServer.h"
#include "staging/StagingDatabase.h"
#include "support/QtPrinters.h"

using namespace kvtest;

namespace {

// The environment variable through which the parent hands the child process the temporary folder
// holding both the staging file and the server file; the child refuses to run without it.
const char *kCrashDirVariable = "KV_CRASH_DIR";
// A waybill number that is staged with weight 99 and also seeded on the server with weight 10, so
// the re-upload meets one genuine conflict beside the records it should recognise as already
// saved.
const QString kConflict = QStringLiteral("880000300009");

// Both processes open the SQLite server through this same path inside the shared folder, which is
// how the child's commit is still there for the parent after the kill.
QString serverFile(const QString &dir) { return QDir(dir).filePath(QStringLiteral("server.db")); }

// The expected summary of three saved and one failed relies on this list: the default records plus
// the conflicting number.
QList<StagedRecord> crashRecords()
{
    QList<StagedRecord> records = defaultStagedRecords();
    records << StagedRecord{kConflict, 99, 1, QStringLiteral("北京朝阳网点"), QString()};
    return records;
}

// Maps each server waybill to its weight as text, e.g. a stored 90.0 becomes "90" through
// QString::number, so it compares directly with QString::number of a staged weight.
QMap<QString, QString> serverRows(kv::ServerConnection &server)
{
    QMap<QString, QString> out;
    for (const kv::Row &r : server.open(QStringLiteral("select BILL_CODE, WEIGHT from TAB_BIG_GOODS")).rows)
        out.insert(r.value(0).toString(), QString::number(r.value(1).toDouble()));
    return out;
}

// Opens the staging file with the application's own password setting and returns its waybill
// numbers sorted by bill code.
QStringList staged(const QString &dir)
{
    kv::StagingDatabase db(kv::BigGoodsStaging::stagingFilePath(dir), kv::stagingPasswordSetting());
    kv::StagingDatabase::Statement q(db, QStringLiteral("select BILL_CODE from TAB_BIG_GOODS order by BILL_CODE"));
    QStringList out;
    while (q.step())
        out << q.value(0).toString();
    return out;
}

// Any exception escaping the click is turned into the current-error dialog, as the host would show
// it, so its text lands in host.dialogs instead of ending the test.
void clickSave(TestHost &host, QWidget *window)
{
    QObject *save = window->property("SaveButton").value<QObject *>();
    ASSERT_TRUE(save);
    try {
        QMetaObject::invokeMethod(save, "click");
    } catch (...) {
        kv::Dialogs::showCurrentError();
    }
}

} // namespace

// The child: uploads the staged records of KV_CRASH_DIR to the server file there and is killed
// as soon as the server has committed. Run only by the test below.
TEST(DISABLED_CrashChild, UploadDiesRightAfterTheServerCommit)
{
    // Runs only in the child process started below; an empty variable means it was started some
    // other way.
    const QString dir = qEnvironmentVariable(kCrashDirVariable);
    ASSERT_FALSE(dir.isEmpty());
    TestHost host;
    // Pointing the local data folder at the shared folder makes the entry window open the staging
    // file the parent seeded.
    host.setGlobalValue(QStringLiteral("LocalDataFolder"), dir);
    // The same price-service result is set here and in the parent's re-upload, so both runs price
    // the records alike.
    RecordingPriceService::result() = 12.5;
    kv::SqliteServer server(serverFile(dir));
    // FaultyServer is used only for its afterCommit hook; no fault is armed.
    FaultyServer killer(server);
    host.exec(QStringLiteral("frm_biggoodInput111"), &killer);
    QWidget *w = host.moduleWindow(QStringLiteral("frm_biggoodInput"));
    ASSERT_TRUE(w);
    // Raising SIGKILL inside the hook ends the process before the commit call returns, so the
    // local clean-up never runs and the parent sees a crash exit.
    killer.afterCommit = [] { std::raise(SIGKILL); };
    clickSave(host, w);
    // Reached only if the click returns, which means the hook never fired; the dialogs are printed
    // to show why.
    FAIL() << "the upload never committed: " << host.dialogs->texts().join(QLatin1String(" | ")).toStdString();
}

TEST(CrashAfterServerCommit, TheNextUploadCountsWhatTheServerHoldsAndReportsTheRealConflict)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EntryUploadScenario::stageRecords(kv::BigGoodsStaging::stagingFilePath(dir.path()), crashRecords());
    {
        // This connection lives only inside the braces, so it is closed before the child process
        // opens the same file.
        kv::SqliteServer server(serverFile(dir.path()));
        server.executeScriptFile(QStringLiteral(KV_SOURCE_DIR "/host/schema/server_schema.sql"));
        // Someone else's record under one of the staged numbers.
        server.execute(QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER) "
                                      "values (?, '2024-05-01 08:00:00', 10, 1)"),
                       {kConflict});
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kCrashDirVariable), dir.path());
    // The offscreen platform lets the child create its windows without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Re-runs this same test binary with only the child test selected; the DISABLED_ prefix keeps
    // it out of ordinary runs, and the flag lets it run here.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=DISABLED_CrashChild.UploadDiesRightAfterTheServerCommit")});
    // Waits at most 120000 ms, two minutes; a timeout fails the test.
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString childOutput = QString::fromLocal8Bit(child.readAll());
    // CrashExit is how QProcess reports a process ended by a signal; a normal exit, even of a
    // failed child test, means the kill never happened.
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child was to be killed after the commit:\n"
                                                       << childOutput.toStdString();
    ReliabilityCounts::crashSimulated();

    // The commit is on the server, the clean-up never ran: every record on both sides, none lost.
    kv::SqliteServer server(serverFile(dir.path()));
    // Snapshot reused at the end to show the re-upload wrote nothing to the server.
    const QMap<QString, QString> afterCrash = serverRows(server);
    QStringList expectedStaged;
    // Builds the expected staged list while checking that every non-conflicting record reached the
    // server with its staged weight.
    for (const StagedRecord &r : crashRecords()) {
        expectedStaged << r.billCode;
        if (r.billCode != kConflict) {
            EXPECT_EQ(afterCrash.value(r.billCode), QString::number(r.weight)) << r.billCode.toStdString();
        }
    }
    // 10 is the seeded weight: the child's upload did not overwrite the other record.
    EXPECT_EQ(afterCrash.value(kConflict), QStringLiteral("10")) << "the other record stays as it was";
    // All four records, the committed ones included, are still staged because the clean-up was
    // killed.
    EXPECT_EQ(staged(dir.path()), expectedStaged);

    if (!kSafeReuploadMerged)
        GTEST_SKIP() << "needs the safe re-upload: the next upload must count the three records the server "
                        "already holds exactly as staged as saved";

    TestHost host;
    host.setGlobalValue(QStringLiteral("LocalDataFolder"), dir.path());
    RecordingPriceService::result() = 12.5;
    // The re-upload talks to the server directly, with no FaultyServer in between.
    host.exec(QStringLiteral("frm_biggoodInput111"), &server);
    auto *w = qobject_cast<kv::Tfrm_biggoodInput *>(host.moduleWindow(QStringLiteral("frm_biggoodInput")));
    ASSERT_TRUE(w);
    clickSave(host, w);
    EXPECT_TRUE(host.dialogs->texts().contains(QStringLiteral("详细：保存成功 3,保存失败1条.")))
        << host.dialogs->texts().join(QLatin1String(" | ")).toStdString();
    // The three recognised records leave the store; only the conflicting number remains.
    EXPECT_EQ(staged(dir.path()), QStringList{kConflict}) << "only the real conflict stays staged";
    EXPECT_EQ(serverRows(server), afterCrash) << "nothing doubled, the other record untouched";
    EXPECT_EQ(w->refusedBills(), QStringList{kConflict});
    host.closeByHost(w);
}

TEST(RealConflict, ASameNumberWithOtherContentIsReportedFailedAndStaysStagedWithTheServersReason)
{
    const QString fixture = QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER) "
                                           "values ('%1', '2024-05-01 08:00:00', 10, 1)").arg(kConflict);
    EntryUploadScenario s(Engine::Sqlite, kSiteEntry, crashRecords(), fixture);
    s.attempt();
    EXPECT_TRUE(s.shown().contains(QStringLiteral("详细：保存成功 3,保存失败1条."))) << s.shown().join(QLatin1String(" | ")).toStdString();
    // The three clean records left the store; only the conflicting one is still staged, once.
    EXPECT_EQ(s.stagedCount(), (QMap<QString, int>{{kConflict, 1}}));
    // The server keeps the seeded content of the conflicting number, not the staged weight of 99.
    EXPECT_EQ(s.serverContent().value(kConflict), QStringLiteral("10 kg, 1 pieces, to "));
    auto *w = qobject_cast<kv::Tfrm_biggoodInput *>(s.window());
    EXPECT_EQ(w->refusedBills(), QStringList{kConflict});

    if (!kSafeReuploadMerged)
        GTEST_SKIP() << "needs the safe re-upload: the server's reason for the refusal is shown with the record";
    // The clerk learns why: the server's reason is in a message or kept with the staged record.
    bool reasonShown = false;
    for (const QString &text : s.shown())
        reasonShown = reasonShown || (text.contains(kConflict) && text.size() > kConflict.size() + 4);
    kv::StagingDatabase db(s.stagingFile(), kv::stagingPasswordSetting());
    kv::StagingDatabase::Statement q(db, QStringLiteral("select REMARK from TAB_BIG_GOODS"));
    // Only one record should still be staged, so the first row's REMARK is the conflict's; a
    // non-blank remark counts as the reason.
    if (q.step())
        reasonShown = reasonShown || !q.value(0).toString().trimmed().isEmpty();
    EXPECT_TRUE(reasonShown) << s.shown().join(QLatin1String(" | ")).toStdString();
}
