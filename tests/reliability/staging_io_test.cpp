// The staging store's disk breaking under the site entry window: at each write of a post, of the
// re-check and of the clean-up after an upload, the disk fills up or fails; a read-only medium; a
// file removed while the window holds it. Each gives a clear error, the file stays intact and
// readable with every record, and the work can be done again once the disk is back.

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "FaultyVfs.h"
#include "ReliabilityCounts.h"
#include "SavePaths.h"
#include "entry/ufrm_biggoodInput.h"
#include "staging/StagingDatabase.h"
#include "staging/StagingQuery.h"
#include "support/QtPrinters.h"

using namespace kvtest;

namespace {

// Two records staged before any fault. The second leaves its last text field empty, so the file
// holds both a filled and an empty value when the disk breaks.
const QList<StagedRecord> kTwoStaged{
    {QStringLiteral("880000500001"), 90, 1, QStringLiteral("北京朝阳网点"), QStringLiteral("朝阳路1号")},
    {QStringLiteral("880000500002"), 95, 1, QStringLiteral("北京朝阳网点"), QString()},
};
// Differs from both staged codes, so counting it in the file shows whether a post reached the
// disk, and how many times.
const QString kTyped = QStringLiteral("880000500009");

// What the file holds, read on a connection of its own; problems with it are returned.
QStringList fileProblems(const QString &file, const QStringList &mustHold, QMap<QString, int> *count = nullptr)
{
    // One entry per problem found; an empty list means the file passed every check.
    QStringList out;
    try {
        // Uses a connection of its own with the installed password, apart from the window's. A
        // kv::Error from opening or reading becomes a single "cannot be read" entry.
        kv::StagingDatabase db(file, kv::stagingPasswordSetting());
        {
            // The check's first row reads "ok" on a sound file. A missing row or any other text is
            // reported.
            kv::StagingDatabase::Statement check(db, QStringLiteral("PRAGMA integrity_check"));
            if (!check.step() || check.value(0).toString() != QLatin1String("ok"))
                out << QStringLiteral("integrity check: ") + check.value(0).toString();
        }
        // Counts rows per bill code. For example, a code staged once and then written again by a
        // repeated post counts 2.
        QMap<QString, int> n;
        kv::StagingDatabase::Statement q(db, QStringLiteral("select BILL_CODE from TAB_BIG_GOODS"));
        while (q.step())
            ++n[q.value(0).toString()];
        // Each required code must appear exactly once: 0 means lost, 2 or more means duplicated.
        for (const QString &code : mustHold)
            if (n.value(code) != 1)
                out << QStringLiteral("%1 held %2 times").arg(code).arg(n.value(code));
        // Duplicates are reported for any code, required or not. A required code held twice is
        // therefore reported by both loops.
        for (auto it = n.cbegin(); it != n.cend(); ++it)
            if (it.value() > 1)
                out << QStringLiteral("%1 held %2 times").arg(it.key()).arg(it.value());
        // Filled only when the read succeeded; after a throw the caller's map keeps its value.
        if (count)
            *count = n;
    } catch (const kv::Error &e) {
        out << QStringLiteral("the file cannot be read: ") + e.message();
    }
    return out;
}

// Parameterised by fault kind, so every test here runs once for a full disk and once for an I/O
// error.
class StagingIo : public ::testing::TestWithParam<FaultyVfs::Fault> {
protected:
    // One shared instance for the whole process. TearDown disarms it so a failing assertion cannot
    // leave a fault armed for the next test.
    FaultyVfs &vfs = FaultyVfs::instance();
    void TearDown() override { vfs.disarm(); }

    // Every scenario gets the vfs watching its LocalData folder before the test's own writes
    // start.
    std::unique_ptr<EntryUploadScenario> scenario(const QList<StagedRecord> &records)
    {
        auto s = std::make_unique<EntryUploadScenario>(Engine::Sqlite, kSiteEntry, records);
        vfs.watch(s->folder() + QStringLiteral("/LocalData"));
        return s;
    }

    static kv::Tfrm_biggoodInput *window(EntryUploadScenario &s) { return qobject_cast<kv::Tfrm_biggoodInput *>(s.window()); }

    // Types a record into the window's dataset as the boxes would leave it and posts it;
    // returns the error shown, empty when it was saved.
    static QString typeAndPost(EntryUploadScenario &s)
    {
        // Appends only when not already editing, so a record kept in edit after a refused post is
        // reused on the retry instead of a second one being added.
        kv::Tfrm_biggoodInput *w = window(s);
        if (!w->adoInput->isEditing())
            w->adoInput->append();
        w->adoInput->fieldByName(QStringLiteral("BILL_CODE"))->setAsString(kTyped);
        w->adoInput->fieldByName(QStringLiteral("WEIGHT"))->setAsFloat(88);
        w->adoInput->fieldByName(QStringLiteral("PIECE_NUMBER"))->setAsInteger(1);
        w->adoInput->fieldByName(QStringLiteral("DISPATCH_UNDERLING_SITE"))->setAsString(QStringLiteral("北京朝阳网点"));
        // Cleared so the returned text holds only this post's dialogs.
        s.host().dialogs->clear();
        try {
            // An Abort falls through to the dialog texts; an Error returns its message directly.
            w->adoInput->post();
        } catch (const kv::Abort &) {
        } catch (const kv::Error &e) {
            return e.message();
        }
        // Several dialogs are joined with '|'; an empty result means the record was saved without
        // any message.
        return s.host().dialogs->texts().join(QLatin1Char('|'));
    }
};

} // namespace

// A dry run counts the writes of one good post. Then each write k from 1 to that total gets a
// fresh scenario that fails at write k; with a total of 5 there are five runs, each breaking a
// different write.
TEST_P(StagingIo, APostThatMeetsABrokenDiskIsRefusedClearlyAndCanBeRepeated)
{
    int total = 0;
    {
        auto dry = scenario(kTwoStaged);
        vfs.countWrites();
        // The dry post must save silently; otherwise the write count would not describe a good
        // post.
        ASSERT_EQ(typeAndPost(*dry), QString());
        total = vfs.writes();
        // Disarmed before the dry scenario is destroyed; the total was already taken.
        vfs.disarm();
    }
    ASSERT_GT(total, 0);
    for (int k = 1; k <= total; ++k) {
        SCOPED_TRACE(QStringLiteral("write %1 of %2").arg(k).arg(total).toStdString());
        auto s = scenario(kTwoStaged);
        vfs.arm(k, GetParam());
        const QString shown = typeAndPost(*s);
        // Confirms write k was actually reached; a run where the fault never fired would prove
        // nothing.
        ASSERT_TRUE(vfs.struck());
        ReliabilityCounts::faultInjected();
        vfs.disarm();
        // The refusal must carry the local-database wording.
        EXPECT_TRUE(shown.contains(QStringLiteral("本地数据库"))) << "not a clear error: " << shown.toStdString();
        EXPECT_TRUE(window(*s)->adoInput->isEditing()) << "the typed record is kept for another try";
        // Both staged records must still be held exactly once after the failed write.
        EXPECT_EQ(fileProblems(s->stagingFile(), {kTwoStaged[0].billCode, kTwoStaged[1].billCode}), QStringList());

        // The disk is back: the same record saves.
        EXPECT_EQ(typeAndPost(*s), QString());
        // Closed before the check, so the file is read after the window has finished with it.
        s->closeWindow();
        const QStringList problems =
            fileProblems(s->stagingFile(), {kTwoStaged[0].billCode, kTwoStaged[1].billCode, kTyped});
        EXPECT_EQ(problems, QStringList());
        // Only entries for missing records ("held 0 times") count as lost.
        ReliabilityCounts::recordsLost(int(problems.filter(QStringLiteral("held 0 times")).size()));
    }
}

// The same write-by-write sweep, applied to a whole upload.
TEST_P(StagingIo, AnUploadThatMeetsABrokenDiskLosesNothingAndTheFileStaysReadable)
{
    int total = 0;
    {
        auto dry = scenario(defaultStagedRecords());
        vfs.countWrites();
        dry->attempt();
        total = vfs.writes();
        vfs.disarm();
        // The dry upload must complete; otherwise its write count is not a baseline.
        ASSERT_EQ(dry->problems(Expect::Complete), QStringList());
    }
    // At least three writes are expected, so the sweep reaches both the re-check and the clean-up.
    ASSERT_GT(total, 2) << "the re-check and the clean-up write";
    QStringList codes;
    for (const StagedRecord &r : defaultStagedRecords())
        codes << r.billCode;
    // Counts runs whose retry could not be checked.
    int skippedRetries = 0;
    for (int k = 1; k <= total; ++k) {
        SCOPED_TRACE(QStringLiteral("write %1 of %2").arg(k).arg(total).toStdString());
        auto s = scenario(defaultStagedRecords());
        vfs.arm(k, GetParam());
        s->attempt();
        ASSERT_TRUE(vfs.struck());
        ReliabilityCounts::faultInjected();
        vfs.disarm();

        // A fault after the server took the records (in the clean-up) leaves them on both sides.
        const bool serverTookThem = !s->serverCount().isEmpty();
        // If the server holds records, the fault came after it took them, and they are expected on
        // both sides; otherwise both sides must agree.
        QStringList problems = s->problems(serverTookThem ? Expect::CommittedUnheard : Expect::Consistent);
        EXPECT_EQ(problems, QStringList()) << s->shown().join(QLatin1String(" | ")).toStdString();
        ReliabilityCounts::recordsLost(int(problems.filter(QStringLiteral("(lost)")).size()));
        QMap<QString, int> held;
        // The file must pass whichever case applies; held receives its counts for the decision
        // below.
        EXPECT_EQ(fileProblems(s->stagingFile(), {}, &held), QStringList());
        // Records on the server and still staged would be sent again. A retry is expected to
        // complete only when kSafeReuploadMerged is set.
        if (serverTookThem && !held.isEmpty() && !kSafeReuploadMerged) {
            ++skippedRetries;
            continue;
        }
        // With the disk back, a second upload must complete.
        s->attempt();
        EXPECT_EQ(s->problems(Expect::Complete), QStringList()) << s->shown().join(QLatin1String(" | ")).toStdString();
    }
    // The skip comes after the loop, so every write k is still exercised first.
    if (skippedRetries > 0)
        GTEST_SKIP() << "needs the safe re-upload: after " << skippedRetries
                     << " clean-up faults the records are on the server and still staged, and only an upload "
                        "that recognises them can complete";
}

// Runs the suite once per fault kind, named "Full" and "IoError".
INSTANTIATE_TEST_SUITE_P(Disk, StagingIo, ::testing::Values(FaultyVfs::Fault::DiskFull, FaultyVfs::Fault::IoError),
                         [](const auto &info) {
                             return std::string(info.param == FaultyVfs::Fault::DiskFull ? "Full" : "IoError");
                         });

// The scenario is closed, then reopened with a read-only fault armed at its first write. The
// window may refuse to open, or open and refuse the first post.
TEST(StagingMedium, AReadOnlyStoreRefusesWritesClearlyAndKeepsItsRecords)
{
    FaultyVfs &vfs = FaultyVfs::instance();
    auto s = std::make_unique<EntryUploadScenario>(Engine::Sqlite, kSiteEntry, kTwoStaged);
    s->closeWindow();
    vfs.watch(s->folder() + QStringLiteral("/LocalData"));
    vfs.arm(1, FaultyVfs::Fault::ReadOnly);
    s->host().dialogs->clear();
    s->openWindow();
    QString shown = s->host().dialogs->texts().join(QLatin1Char('|'));
    auto *w = qobject_cast<kv::Tfrm_biggoodInput *>(s->window());
    // If the cast fails or the dataset is inactive, only the message shown on opening is checked.
    if (w && w->adoInput->active()) {
        // It opened for reading: the first write must say why it cannot be kept.
        if (!w->adoInput->isEditing())
            w->adoInput->append();
        w->adoInput->fieldByName(QStringLiteral("BILL_CODE"))->setAsString(kTyped);
        w->adoInput->fieldByName(QStringLiteral("WEIGHT"))->setAsFloat(88);
        w->adoInput->fieldByName(QStringLiteral("PIECE_NUMBER"))->setAsInteger(1);
        w->adoInput->fieldByName(QStringLiteral("DISPATCH_UNDERLING_SITE"))->setAsString(QStringLiteral("北京朝阳网点"));
        try {
            w->adoInput->post();
            // Marks a normal return, so a silent success fails the check below.
            shown += QStringLiteral("(saved)");
        } catch (const kv::Error &e) {
            shown += e.message();
        }
        EXPECT_TRUE(w->adoInput->isEditing());
    }
    // The fault must have fired on whichever path was taken.
    ASSERT_TRUE(vfs.struck());
    ReliabilityCounts::faultInjected();
    s->closeWindow();
    vfs.disarm();
    EXPECT_TRUE(shown.contains(QStringLiteral("本地数据库"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("(saved)")));
    EXPECT_EQ(fileProblems(s->stagingFile(), {kTwoStaged[0].billCode, kTwoStaged[1].billCode}), QStringList());
}

TEST(StagingMedium, AFileRemovedUnderTheOpenWindowIsNotWrittenIntoTheVoid)
{
    auto s = std::make_unique<EntryUploadScenario>(Engine::Sqlite, kSiteEntry, kTwoStaged);
    auto *w = qobject_cast<kv::Tfrm_biggoodInput *>(s->window());
    ASSERT_TRUE(w);
    // Deletes the main file and its -wal and -shm companions while the window still holds them.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(s->stagingFile() + QString::fromLatin1(suffix));
    ReliabilityCounts::faultInjected();

    if (!w->adoInput->isEditing())
        w->adoInput->append();
    w->adoInput->fieldByName(QStringLiteral("BILL_CODE"))->setAsString(kTyped);
    w->adoInput->fieldByName(QStringLiteral("WEIGHT"))->setAsFloat(88);
    w->adoInput->fieldByName(QStringLiteral("PIECE_NUMBER"))->setAsInteger(1);
    w->adoInput->fieldByName(QStringLiteral("DISPATCH_UNDERLING_SITE"))->setAsString(QStringLiteral("北京朝阳网点"));
    QString error;
    try {
        w->adoInput->post();
    } catch (const kv::Error &e) {
        error = e.message();
    }
    s->closeWindow();
    QMap<QString, int> held;
    // If the file no longer exists, held stays empty and the error must explain the refusal.
    const QStringList problems = QFile::exists(s->stagingFile()) ? fileProblems(s->stagingFile(), {}, &held) : QStringList();
    EXPECT_EQ(problems, QStringList());
    // Two outcomes pass: the record sits once in a file that exists, or the post reported the
    // local-database error.
    if (held.value(kTyped) == 1)
        SUCCEED() << "the record reached a file that exists";
    else
        EXPECT_TRUE(error.contains(QStringLiteral("本地数据库"))) << "a post into a removed file reported success: "
                                                                    << error.toStdString();
}
