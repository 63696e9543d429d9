// What only a server with its own processes and clients can show: lost connections, two
// workstations at once, the session's settings, passwords kept out of messages.
#include <gtest/gtest.h>

#include <QThread>
#include <QTimeZone>
#include <thread>

#include "server/PgServer.h"
#include "support/FaultyServer.h"
#include "support/QtPrinters.h"
#include "support/TestServer.h"

using namespace kv;
using kvtest::Engine;

namespace {

QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

ApplyRequest goodsInserts(const QStringList &bills)
{
    ApplyRequest request;
    request.table = QStringLiteral("TAB_BIG_GOODS");
    request.fields = {{QStringLiteral("BILL_CODE"), FieldType::String, 20},
                      {QStringLiteral("SEND_DATE"), FieldType::DateTime},
                      {QStringLiteral("WEIGHT"), FieldType::Float}};
    for (const QString &bill : bills)
        request.rows.append({UpdateKind::Insert, {}, {bill, at("2024-03-01 10:00:00"), 45.5}});
    return request;
}

qlonglong goodsCount(ServerConnection &server)
{
    return server.open(QStringLiteral("select count(*) from TAB_BIG_GOODS")).rows[0][0].toLongLong();
}

// Runs a step just before the Nth statement reaches the server.
class StepBeforeStatement : public kvtest::FaultyServer {
public:
    using FaultyServer::FaultyServer;
    int at = 0;
    std::function<void()> step;
    int seen = 0;
    int execute(const QString &sql, const QVariantList &params = {}) override
    {
        if (++seen == at && step)
            step();
        return FaultyServer::execute(sql, params);
    }
};

struct PgFixture : ::testing::Test {
    std::unique_ptr<kvtest::TestServer> test;

    void SetUp() override
    {
        KV_REQUIRE_ENGINE(Engine::Postgres);
        test = std::make_unique<kvtest::TestServer>(Engine::Postgres);
        test->installSchema();
    }
    void TearDown() override { test.reset(); }
};

} // namespace

TEST_F(PgFixture, AConnectionEndedMidApplyLosesNothingAndTheNextApplyCompletes)
{
    ServerConnection &server = test->connection();
    StepBeforeStatement watched(server);
    watched.at = 3;
    watched.step = [&] { ASSERT_TRUE(test->terminateBackend(server)); };
    const QStringList bills{QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L3"), QStringLiteral("L4")};
    try {
        watched.applyDelta(goodsInserts(bills), -1, {});
        ADD_FAILURE() << "the apply went through a lost connection";
    } catch (const ServerError &e) {
        EXPECT_EQ(e.kind(), ServerError::Kind::Failed) << e.what();
    }
    EXPECT_FALSE(server.inTransaction());
    EXPECT_EQ(goodsCount(server), 0); // the connection is opened again; the first two rows are gone

    watched.at = 0;
    const ApplyOutcome again = watched.applyDelta(goodsInserts(bills), -1, {});
    EXPECT_EQ(again.accepted.size(), 4);
    EXPECT_EQ(goodsCount(*test->openAnother()), 4);
}

TEST_F(PgFixture, AnApplyOfManyRowsTravelsInBatchesNotARoundTripPerRow)
{
    auto &server = dynamic_cast<PgServer &>(test->connection());
    server.execute(QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE) values ('B0120', '2024-03-01 10:00:00')"));
    QStringList bills;
    for (int i = 0; i < 250; ++i)
        bills << QStringLiteral("B%1").arg(i, 4, 10, QLatin1Char('0'));
    const PgServer::Traffic before = server.traffic();
    QList<int> refused;
    const ApplyOutcome out = server.applyDelta(goodsInserts(bills), -1, [&](int row, const ServerError &) {
        refused << row;
        return true;
    });
    const PgServer::Traffic after = server.traffic();
    // The row already on the server is refused alone; the others are in.
    EXPECT_EQ(refused, QList<int>{120});
    EXPECT_EQ(out.accepted.size(), 249);
    EXPECT_EQ(goodsCount(*test->openAnother()), 250);
    // The table's description and its columns for COPY, begin, the COPY that meets the refused
    // row and its rollback, then three batches a row at a time, the refusal's rollback and the
    // batch sent again after it, and commit: far fewer waits for the server than rows.
    EXPECT_LE(after.roundTrips - before.roundTrips, 16u);
    EXPECT_GE(after.statements - before.statements, 3u * 249);
}

TEST_F(PgFixture, AConnectionLostInsideATransactionIsReportedUntilTheCallerRollsBack)
{
    ServerConnection &server = test->connection();
    server.startTransaction();
    server.execute(QStringLiteral("insert into TAB_SITE (SITE_CODE, SITE_NAME) values (?, ?)"),
                   {QStringLiteral("1"), QStringLiteral("a")});
    ASSERT_TRUE(test->terminateBackend(server));
    EXPECT_THROW(server.execute(QStringLiteral("insert into TAB_SITE (SITE_CODE, SITE_NAME) values (?, ?)"),
                                {QStringLiteral("2"), QStringLiteral("b")}),
                 ServerError);
    // Nothing may run as if the transaction were still there.
    EXPECT_TRUE(server.inTransaction());
    EXPECT_THROW(server.execute(QStringLiteral("insert into TAB_SITE (SITE_CODE, SITE_NAME) values (?, ?)"),
                                {QStringLiteral("3"), QStringLiteral("c")}),
                 ServerError);
    server.rollback();
    EXPECT_FALSE(server.inTransaction());
    EXPECT_EQ(server.open(QStringLiteral("select count(*) from TAB_SITE")).rows[0][0].toLongLong(), 0);
}

TEST_F(PgFixture, ACommitTheServerTurnedIntoARollbackIsNotReportedAsSaved)
{
    ServerConnection &server = test->connection();
    server.startTransaction();
    server.execute(QStringLiteral("insert into TAB_SITE (SITE_CODE, SITE_NAME) values (?, ?)"),
                   {QStringLiteral("1"), QStringLiteral("a")});
    // A script that releases the caller's savepoint, and with it the one it runs under, fails
    // outside any savepoint: the whole transaction is in error, and PostgreSQL answers the
    // COMMIT with a ROLLBACK.
    server.savepoint(QStringLiteral("before_script"));
    EXPECT_THROW(server.executeScript(QStringLiteral("release savepoint before_script;\n"
                                                     "insert into TAB_SITE (SITE_CODE, SITE_NAME) values ('2', 'b');\n"
                                                     "insert into TAB_SITE (SITE_CODE, SITE_NAME) values ('1', 'again')")),
                 ServerError);
    EXPECT_TRUE(server.inTransaction());
    EXPECT_THROW(server.commit(), ServerError);
    EXPECT_FALSE(server.inTransaction());
    EXPECT_EQ(test->openAnother()->open(QStringLiteral("select count(*) from TAB_SITE")).rows[0][0].toLongLong(), 0);
}

TEST_F(PgFixture, TwoWorkstationsUploadingTheSameWaybillAtOnceOneWinsTheOtherIsRefused)
{
    ServerConnection &first = test->connection();
    const std::unique_ptr<ServerConnection> second = test->openAnother();
    const std::unique_ptr<ServerConnection> admin = test->openAdministration();
    const int secondPid = dynamic_cast<PgServer &>(*second).backendPid();

    first.startTransaction();
    ASSERT_EQ(first.applyDelta(goodsInserts({QStringLiteral("W1"), QStringLiteral("W2")}), -1, {}).accepted.size(), 2);

    ApplyOutcome outcome;
    QStringList reasons;
    std::thread other([&] {
        try {
            outcome = second->applyDelta(goodsInserts({QStringLiteral("W1"), QStringLiteral("W3")}), -1,
                                         [&](int row, const ServerError &e) {
                                             reasons << QStringLiteral("%1: %2").arg(row).arg(e.message());
                                             return true;
                                         });
        } catch (const ServerError &e) {
            reasons << QStringLiteral("failed: ") + e.message();
        }
    });
    // The second workstation waits for the first one's row before it can tell.
    bool waiting = false;
    for (int i = 0; i < 1000 && !waiting; ++i) {
        waiting = admin->open(QStringLiteral("select count(*) from pg_stat_activity where pid = %1 and wait_event_type = 'Lock'")
                                  .arg(secondPid))
                      .rows[0][0]
                      .toLongLong()
                  > 0;
        if (!waiting)
            QThread::msleep(10);
    }
    EXPECT_TRUE(waiting);
    first.commit();
    other.join();

    EXPECT_EQ(outcome.accepted, QVector<int>{1});
    EXPECT_EQ(outcome.errorCount, 1);
    ASSERT_EQ(reasons.size(), 1);
    EXPECT_TRUE(reasons[0].startsWith(QLatin1String("0: "))) << reasons[0].toStdString();
    EXPECT_TRUE(reasons[0].contains(QLatin1String("W1"))) << reasons[0].toStdString();
    EXPECT_EQ(goodsCount(first), 3);
}

TEST_F(PgFixture, TheSessionReadsDatesInTheWorkstationsZoneWhateverTheServersZone)
{
    ServerConnection &server = test->connection();
    const ResultSet settings = server.open(QStringLiteral(
        "select extract(timezone from now())::int as offset_seconds, current_setting('DateStyle') as style, "
        "current_setting('standard_conforming_strings') as plain_backslashes"));
    ASSERT_EQ(settings.rows.size(), 1);
    EXPECT_EQ(settings.rows[0][0].toLongLong(), QDateTime::currentDateTime().offsetFromUtc());
    EXPECT_EQ(settings.rows[0][1].toString(), QStringLiteral("ISO, YMD"));
    EXPECT_EQ(settings.rows[0][2].toString(), QStringLiteral("on"));

    // The server's clock, read as its instant, is the workstation's clock here.
    const qint64 apart = QDateTime::currentDateTime().secsTo(server.serverTime());
    EXPECT_LE(std::abs(apart), 5);

    // A stored date, a date the dialect reads and the server's own local time agree.
    server.execute(QStringLiteral("insert into TAB_SIGN (BILL_CODE, SIGN_DATE) values (?, ?)"),
                   {QStringLiteral("Z1"), at("2024-07-01 23:30:00")});
    const ResultSet same = server.open(QStringLiteral(
        "select count(*) from TAB_SIGN where SIGN_DATE = to_date('2024-07-01 23:30:00', 'yyyy-mm-dd hh24:mi:ss') "
        "and SIGN_DATE < localtimestamp and SIGN_DATE = to_date('2024-07-01 23:30:00')"));
    EXPECT_EQ(same.rows[0][0].toLongLong(), 1);
    const ResultSet read = server.open(QStringLiteral("select SIGN_DATE, backslash from TAB_SIGN, "
                                                      "(select 'a\\b' as backslash) x"));
    EXPECT_EQ(read.rows[0][0].toDateTime(), at("2024-07-01 23:30:00"));
    EXPECT_EQ(read.rows[0][1].toString(), QStringLiteral("a\\b"));
}

TEST(PgServerLogin, APasswordNeverAppearsInWhatTheConnectionSays)
{
    KV_REQUIRE_ENGINE(Engine::Postgres);
    const QString secret = QStringLiteral("Wrong-Secret-4711");
    try {
        PgServer server(kvtest::postgresConnectionString(), secret);
        GTEST_SKIP() << "the test server asks for no password";
    } catch (const ServerError &e) {
        EXPECT_EQ(e.kind(), ServerError::Kind::Failed);
        EXPECT_FALSE(e.message().contains(secret)) << e.what();
        EXPECT_TRUE(e.message().contains(QLatin1String("password"), Qt::CaseInsensitive)) << e.what();
    }
    // The right one comes from libpq's password file; the connection names no password either.
    PgServer server(kvtest::postgresConnectionString());
    EXPECT_FALSE(server.description().isEmpty());
}

TEST_F(PgFixture, ASelectTypesItsSumsFromAllRowsAndAnErrorAfterSomeRowsLeavesTheConnectionUsable)
{
    ServerConnection &server = test->connection();
    // A number without a declared scale: whole in the first rows, not in the last.
    const ResultSet sums = server.open(QStringLiteral(
        "select g, sum(g)::numeric / case when g = 3 then 2 else 1 end as s from generate_series(1, 3) g group by g order by g"));
    ASSERT_EQ(sums.rows.size(), 3);
    EXPECT_EQ(sums.fields[1].type, FieldType::Float);
    EXPECT_EQ(sums.rows[0][1].typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(sums.rows[2][1].toDouble(), 1.5);
    const ResultSet whole = server.open(QStringLiteral("select sum(g)::numeric as s from generate_series(1, 4) g"));
    EXPECT_EQ(whole.fields[0].type, FieldType::Integer);
    EXPECT_EQ(whole.rows[0][0].toLongLong(), 10);

    // The server fails the select after it made some rows.
    EXPECT_THROW(server.open(QStringLiteral("select 10 / (3 - g) as q from generate_series(1, 5) g")), ServerError);
    EXPECT_EQ(server.open(QStringLiteral("select 7 as seven")).rows[0][0].toInt(), 7);
    EXPECT_TRUE(server.serverTime().isValid());
}

TEST_F(PgFixture, TextsThatRepeatDownAColumnReadAsTheirOwnValues)
{
    ServerConnection &server = test->connection();
    // Past the point where a column of distinct texts is no longer looked up; a blank text is
    // no value, repeated or not.
    const ResultSet read = server.open(QStringLiteral(
        "select 'site' || (g % 7) as SITE, 'bill' || g as BILL, case when g % 5 = 0 then ' ' else '超重' end as KIND "
        "from generate_series(1, 3000) g order by g"));
    ASSERT_EQ(read.rows.size(), 3000);
    for (int i = 0; i < 3000; ++i) {
        const int g = i + 1;
        ASSERT_EQ(read.rows[i][0].toString(), QStringLiteral("site%1").arg(g % 7)) << "row " << i;
        ASSERT_EQ(read.rows[i][1].toString(), QStringLiteral("bill%1").arg(g)) << "row " << i;
        if (g % 5 == 0)
            ASSERT_TRUE(read.rows[i][2].isNull()) << "row " << i;
        else
            ASSERT_EQ(read.rows[i][2].toString(), QStringLiteral("超重")) << "row " << i;
    }
}
