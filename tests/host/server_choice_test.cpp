// Which server the host opens, and the demo seeded on either engine through the host's own path.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "DemoData.h"
#include "HostSettings.h"
#include "ServerSetup.h"
#include "server/PgServer.h"
#include "server/ServerConnection.h"
#include "support/QtPrinters.h"
#include "support/TestServer.h"
#include "util/Error.h"

using namespace kv;
using kvtest::Engine;

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

qlonglong scalar(ServerConnection &server, const QString &sql)
{
    const ResultSet r = server.open(sql);
    return r.rows.isEmpty() ? -1 : r.rows.first().value(0).toLongLong();
}

} // namespace

TEST(HostServerSetting, NamesTheEmbeddedFileOrAPostgresConnection)
{
    QTemporaryDir dir;
    struct Case {
        const char *file;
        const char *type;
        const char *database;   // nullptr: not the embedded server
        const char *connection; // nullptr: not PostgreSQL
    } cases[] = {
        {"[Server]\nConnection=sqlite:data/a.db\n", "embedded", "data/a.db", nullptr},
        {"[Server]\nConnection=SQLite:\n", "embedded", "KorvaneServer.db", nullptr},
        {"[Server]\nType=embedded\nDatabase=old.db\n", "embedded", "old.db", nullptr},
        {"[Server]\nType=embedded\nDatabase=old.db\nConnection=host=db1 dbname=korvane user=clerk\n", "postgres",
         nullptr, "host=db1 dbname=korvane user=clerk"},
        {"[Server]\nConnection=postgresql://clerk@db1/korvane\n", "postgres", nullptr, "postgresql://clerk@db1/korvane"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(QStringLiteral("s.ini"));
        writeFile(path, c.file);
        const HostSettings s = HostSettings::load(path);
        EXPECT_EQ(s.serverType, QLatin1String(c.type));
        if (c.database) {
            EXPECT_EQ(s.databasePath(), QDir(dir.path()).filePath(QLatin1String(c.database)));
        }
        if (c.connection) {
            EXPECT_EQ(s.pgConnection, QLatin1String(c.connection));
        }

        // Written back as one Connection setting that reads the same.
        const QString copy = dir.filePath(QStringLiteral("copy.ini"));
        QFile::remove(copy);
        s.save(copy);
        const HostSettings back = HostSettings::load(copy);
        EXPECT_EQ(back.connectionSetting(), s.connectionSetting());
    }
}

TEST(HostServerSetting, TheServerWaitsAreSecondsFromTheSettingsAndANonsenseValueIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.ini"));
    writeFile(path, "[Server]\nConnection=host=db1 dbname=korvane user=clerk\nStatementTimeout=5\nLockTimeout=0\n");
    const HostSettings s = HostSettings::load(path);
    EXPECT_EQ(s.serverLimits.statementSeconds, 5);
    EXPECT_EQ(s.serverLimits.lockSeconds, 0);
    EXPECT_EQ(s.serverLimits.connectSeconds, PgServer::Limits().connectSeconds); // not set: the default
    const QString copy = dir.filePath(QStringLiteral("copy.ini"));
    s.save(copy);
    EXPECT_EQ(HostSettings::load(copy).serverLimits.statementSeconds, 5);

    for (const char *bad : {"-1", "ten", "1.5"}) {
        SCOPED_TRACE(bad);
        writeFile(path, QByteArray("[Server]\nKeepaliveIdle=") + bad + "\n");
        try {
            HostSettings::load(path);
            ADD_FAILURE() << "a wait that is no number of seconds was taken";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("KeepaliveIdle=%1").arg(QLatin1String(bad)))) << e.message().toStdString();
        }
    }
}

TEST(HostServerSetting, APasswordIsOnlyTakenFromAFileNobodyElseCanRead)
{
    // Wherever the password stands: its own key, the connection string, or the URI.
    const char *files[] = {
        "[Server]\nConnection=host=db1 dbname=korvane user=clerk\nPassword=s3cret\n",
        "[Server]\nConnection=host=db1 dbname=korvane user=clerk password=s3cret\n",
        "[Server]\nConnection=postgresql://clerk:s3cret@db1/korvane\n",
    };
    const auto othersMayRead = [](const QString &file) {
        return (QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther)) != QFileDevice::Permissions();
    };
    for (const char *text : files) {
        SCOPED_TRACE(text);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.ini"));
        writeFile(path, text);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        try {
            HostSettings::load(path);
            ADD_FAILURE() << "a password readable by others was taken";
        } catch (const Error &e) {
            EXPECT_FALSE(e.message().contains(QLatin1String("s3cret")));
            EXPECT_TRUE(e.message().contains(QLatin1String("chmod 600")));
        }
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const HostSettings s = HostSettings::load(path);
        EXPECT_TRUE(s.holdsSecret());

        // Saved to a new file or over one others could read, the file is its owner's alone.
        const QString copy = dir.filePath(QStringLiteral("copy.ini"));
        s.save(copy);
        EXPECT_FALSE(othersMayRead(copy));
        const QString shared = dir.filePath(QStringLiteral("shared.ini"));
        writeFile(shared, "[Display]\nLocale=zh_CN\n");
        QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        s.save(shared);
        EXPECT_FALSE(othersMayRead(shared));
        EXPECT_EQ(HostSettings::load(shared).connectionSetting(), s.connectionSetting());
        EXPECT_EQ(HostSettings::load(copy).serverPassword, s.serverPassword);
    }

    // Settings without a password keep the ordinary permissions.
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.ini"));
    writeFile(plain, "[Server]\nConnection=host=db1 dbname=korvane user=clerk\n");
    QFile::setPermissions(plain, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    EXPECT_FALSE(HostSettings::load(plain).holdsSecret());
}

TEST(HostServerSetting, TheDemoSeedsAPostgresServerOnceThroughTheHostsOwnPath)
{
    KV_REQUIRE_ENGINE(Engine::Postgres);
    // A schema of its own, set up by the owner's scripts and nothing else, stands for a new
    // shared database; the host runs as its owner, the one who may seed the demo.
    kvtest::TestServer empty(Engine::Postgres);
    empty.installSchema();
    HostSettings settings;
    settings.setConnectionSetting(kvtest::postgresConnectionString()
                                  + QStringLiteral(" options='-csearch_path=%1'").arg(empty.schemaName()));
    ASSERT_TRUE(settings.postgresServer());

    std::unique_ptr<ServerConnection> server = openServer(settings);
    EXPECT_FALSE(DemoData::isPopulated(*server));
    const DemoCounts counts = DemoData::populate(*server, QDateTime(QDate(2024, 6, 15), QTime(14, 30)));
    EXPECT_TRUE(DemoData::isPopulated(*server));
    EXPECT_EQ(scalar(*server, QStringLiteral("select count(*) from TAB_SITE")), counts.sites);
    EXPECT_EQ(scalar(*server, QStringLiteral("select count(*) from TAB_BIG_GOODS")), counts.bigGoods);
    EXPECT_EQ(scalar(*server, QStringLiteral("select count(*) from TAB_TARIFF")), counts.tariffRows);
    EXPECT_GT(counts.bigGoods, 0);

    // A second workstation starting on the filled server finds its tables and leaves them alone.
    std::unique_ptr<ServerConnection> again = openServer(settings);
    EXPECT_TRUE(DemoData::isPopulated(*again));
    EXPECT_EQ(scalar(*again, QStringLiteral("select count(*) from TAB_BIG_GOODS")), counts.bigGoods);
}
