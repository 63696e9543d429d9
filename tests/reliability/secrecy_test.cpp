// The staging file keeps the clerks' records unreadable without the password, and the password
// shows up in no message and no log line.

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "SavePaths.h"
#include "entry/ufrm_biggoodInput.h"
#include "module/IniPropStorage.h"
#include "staging/StagingDatabase.h"
#include "staging/StagingQuery.h"
#include "support/QtPrinters.h"
#include "util/IniFile.h"
#include "util/WorkstationFolders.h"

using namespace kvtest;

namespace {

QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &text) { g_log << text; }

// Every message Qt logs while it lives.
struct LogCapture {
    QtMessageHandler previous;
    LogCapture() : previous(qInstallMessageHandler(captureLog)) { g_log.clear(); }
    ~LogCapture() { qInstallMessageHandler(previous); }
};

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(StagingSecrecy, NeitherTheFileNorItsLogHoldsAPlainHeaderOrAnyStagedText)
{
    QList<StagedRecord> records = defaultStagedRecords();
    EntryUploadScenario s(Engine::Sqlite, kSiteEntry, records);
    // One more typed through the window, so the window's own writes are in the log too.
    auto *w = qobject_cast<kv::Tfrm_biggoodInput *>(s.window());
    ASSERT_TRUE(w);
    if (!w->adoInput->isEditing())
        w->adoInput->append();
    w->adoInput->fieldByName(QStringLiteral("BILL_CODE"))->setAsString(QStringLiteral("880000600001"));
    w->adoInput->fieldByName(QStringLiteral("WEIGHT"))->setAsFloat(88);
    w->adoInput->fieldByName(QStringLiteral("PIECE_NUMBER"))->setAsInteger(1);
    w->adoInput->fieldByName(QStringLiteral("DISPATCH_UNDERLING_SITE"))->setAsString(QStringLiteral("北京朝阳网点"));
    w->adoInput->fieldByName(QStringLiteral("ACCEPT_ADDRESS"))->setAsString(QStringLiteral("PLAINADDRESS-77"));
    w->adoInput->post();

    // Read while the window still holds the file: the write-ahead log has the newest pages.
    QStringList needles{QStringLiteral("880000600001"), QStringLiteral("PLAINADDRESS-77"), QStringLiteral("北京朝阳网点"),
                        QStringLiteral("TAB_BIG_GOODS"), kv::stagingPasswordSetting()};
    for (const StagedRecord &r : records)
        needles << r.billCode;
    int filesRead = 0;
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString path = s.stagingFile() + QString::fromLatin1(suffix);
        if (!QFile::exists(path))
            continue;
        const QByteArray bytes = fileBytes(path);
        ++filesRead;
        EXPECT_FALSE(bytes.startsWith("SQLite format 3")) << path.toStdString();
        for (const QString &needle : needles) {
            EXPECT_FALSE(bytes.contains(needle.toUtf8())) << needle.toStdString() << " in " << path.toStdString();
            EXPECT_FALSE(bytes.contains(needle.toLocal8Bit())) << needle.toStdString() << " in " << path.toStdString();
        }
    }
    EXPECT_GE(filesRead, 2) << "the file and its write-ahead log";

    // Without the password nothing opens, and a plain reader sees no database.
    EXPECT_THROW(kv::StagingDatabase(s.stagingFile(), QStringLiteral("not the password")), kv::Error);
}

TEST(StagingSecrecy, APasswordAppearsInNoMessageNoErrorAndNoLogLine)
{
    LogCapture log;
    const QString installed = kv::stagingPasswordSetting();
    std::unique_ptr<EntryUploadScenario> s;
    {
        s = std::make_unique<EntryUploadScenario>(Engine::Sqlite, kSiteEntry, defaultStagedRecords());
        s->attempt();
        s->closeWindow();
    }
    // The module's settings now name another password: the window cannot open the file.
    const QString secret = QStringLiteral("Sekr3t-Staging-Pw");
    const QString iniPath = kv::moduleIniFileName();
    {
        kv::IniFile ini(iniPath);
        ini.writeString(QStringLiteral("LocalData"), QStringLiteral("Password"), secret);
        ini.save();
    }
    s->host().dialogs->clear();
    s->openWindow();
    QStringList shown = s->host().dialogs->texts();
    QStringList errors;
    try {
        kv::StagingDatabase wrong(s->stagingFile(), secret);
    } catch (const kv::Error &e) {
        errors << e.message();
    }
    try {
        kv::StagingDatabase empty(s->stagingFile(), QString());
    } catch (const kv::Error &e) {
        errors << e.message();
    }
    s->closeWindow();
    QFile::remove(iniPath);

    EXPECT_FALSE(shown.isEmpty()) << "the wrong password is reported";
    EXPECT_EQ(errors.size(), 2);
    for (const QString &pw : {installed, secret}) {
        for (const QString &text : shown + errors + g_log)
            EXPECT_FALSE(text.contains(pw)) << "a password in: " << text.toStdString();
        for (const auto &m : s->host().dialogs->messages)
            EXPECT_FALSE(m.caption.contains(pw));
    }
}
