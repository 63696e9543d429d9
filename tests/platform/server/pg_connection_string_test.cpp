// How a workstation reaches a shared server: over a checked TLS connection unless the server is on
// this machine or the settings say otherwise in so many words.
#include <QSysInfo>
#include <gtest/gtest.h>

#include "server/PgConnectionString.h"
#include "support/QtPrinters.h"

using namespace kv;

TEST(PgConnectionString, AServerElsewhereIsReachedWithItsCertificateCheckedUnlessTheSettingsSayOtherwise)
{
    const QString self = QSysInfo::machineHostName();
    struct Case {
        QString connection;
        QString expected;
    } cases[] = {
        {QStringLiteral("host=db1.example.com dbname=korvane user=wang"),
         QStringLiteral("host=db1.example.com dbname=korvane user=wang sslmode=verify-full")},
        {QStringLiteral("host=10.0.0.5 port=5432 dbname=korvane"), QStringLiteral("host=10.0.0.5 port=5432 dbname=korvane sslmode=verify-full")},
        {QStringLiteral("hostaddr=10.0.0.5 dbname=korvane"), QStringLiteral("hostaddr=10.0.0.5 dbname=korvane sslmode=verify-full")},
        // Several servers, one elsewhere: all of them are checked.
        {QStringLiteral("host=localhost,db2.example.com dbname=korvane"),
         QStringLiteral("host=localhost,db2.example.com dbname=korvane sslmode=verify-full")},
        {QStringLiteral("postgresql://wang@db1.example.com/korvane"), QStringLiteral("postgresql://wang@db1.example.com/korvane?sslmode=verify-full")},
        {QStringLiteral("postgresql://wang@db1.example.com/korvane?connect_timeout=5"),
         QStringLiteral("postgresql://wang@db1.example.com/korvane?connect_timeout=5&sslmode=verify-full")},
        // Said in so many words: kept as said.
        {QStringLiteral("host=db1.example.com dbname=korvane sslmode=require"), QStringLiteral("host=db1.example.com dbname=korvane sslmode=require")},
        {QStringLiteral("host=db1.example.com dbname=korvane sslmode=disable"), QStringLiteral("host=db1.example.com dbname=korvane sslmode=disable")},
        {QStringLiteral("postgresql://db1.example.com/korvane?sslmode=verify-ca"), QStringLiteral("postgresql://db1.example.com/korvane?sslmode=verify-ca")},
        // This machine: left as it is.
        {QStringLiteral("host=localhost dbname=korvane"), QStringLiteral("host=localhost dbname=korvane")},
        {QStringLiteral("host=127.0.0.1 port=5432 dbname=korvane"), QStringLiteral("host=127.0.0.1 port=5432 dbname=korvane")},
        {QStringLiteral("host=::1 dbname=korvane"), QStringLiteral("host=::1 dbname=korvane")},
        {QStringLiteral("host=/var/run/postgresql dbname=korvane"), QStringLiteral("host=/var/run/postgresql dbname=korvane")},
        {QStringLiteral("host=%1 dbname=korvane").arg(self), QStringLiteral("host=%1 dbname=korvane").arg(self)},
        // Not readable by libpq: left for libpq to report.
        {QStringLiteral("host='db1 dbname=korvane"), QStringLiteral("host='db1 dbname=korvane")},
    };
    qunsetenv("PGHOST");
    qunsetenv("PGHOSTADDR");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.connection.toStdString());
        EXPECT_EQ(withVerifiedServer(c.connection), c.expected);
    }
    // No host in the string: the one libpq takes from the environment.
    EXPECT_EQ(withVerifiedServer(QStringLiteral("dbname=korvane")), QStringLiteral("dbname=korvane"));
    qputenv("PGHOST", "db1.example.com");
    EXPECT_EQ(withVerifiedServer(QStringLiteral("dbname=korvane")), QStringLiteral("dbname=korvane sslmode=verify-full"));
    qunsetenv("PGHOST");
}
