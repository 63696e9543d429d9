// A shared server that stops answering, a row another workstation holds, and a COMMIT whose
// answer never arrives: every wait ends with a message, and the outcome of a save is found out,
// not guessed.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <thread>

#include "data/ClientDataSet.h"
#include "server/PgServer.h"
#include "server/ServerTransaction.h"
#include "server/ServerWait.h"
#include "support/LoopbackRelay.h"
#include "support/QtPrinters.h"
#include "support/TestServer.h"

using namespace kv;
using kvtest::Engine;
using kvtest::LoopbackRelay;

namespace {

int serverPort()
{
    for (const QString &part : kvtest::postgresConnectionString().split(u' ', Qt::SkipEmptyParts))
        if (part.startsWith(QLatin1String("port=")))
            return part.mid(5).toInt();
    return 5432;
}

PgServer::Limits shortLimits()
{
    PgServer::Limits limits;
    limits.connectSeconds = 2;
    limits.statementSeconds = 1;
    limits.lockSeconds = 1;
    return limits;
}

struct PgWaits : ::testing::Test {
    std::unique_ptr<kvtest::TestServer> test;
    std::unique_ptr<LoopbackRelay> relay;

    void SetUp() override
    {
        KV_REQUIRE_ENGINE(Engine::Postgres);
        test = std::make_unique<kvtest::TestServer>(Engine::Postgres);
        test->installSchema();
        relay = std::make_unique<LoopbackRelay>("127.0.0.1", serverPort());
    }
    // A workstation whose every request goes through the relay.
    std::unique_ptr<PgServer> throughRelay(const PgServer::Limits &limits = shortLimits())
    {
        return test->openAnotherPg(limits, kvtest::postgresConnectionStringVia(relay->port()));
    }
    qlonglong count(const QString &where)
    {
        return test->connection().open(QStringLiteral("select count(*) from TAB_BIG_GOODS where ") + where).rows[0][0].toLongLong();
    }
    static void insert(ServerConnection &server, const QString &bill)
    {
        server.execute(QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT) values (?, ?, 10)"),
                       {bill, QDateTime(QDate(2024, 5, 18), QTime(9, 0))});
    }
};

// An upload of new waybills, long enough to go by COPY.
ApplyRequest uploadOf(int rows)
{
    ApplyRequest request;
    request.table = QStringLiteral("TAB_BIG_GOODS");
    request.fields = {{QStringLiteral("BILL_CODE"), FieldType::String, 20},
                      {QStringLiteral("SEND_DATE"), FieldType::DateTime},
                      {QStringLiteral("WEIGHT"), FieldType::Float}};
    for (int i = 0; i < rows; ++i)
        request.rows.append({UpdateKind::Insert, {},
                             {QStringLiteral("H%1").arg(i, 4, 10, QLatin1Char('0')),
                              QDateTime(QDate(2024, 5, 18), QTime(9, 0)), 10.5}});
    return request;
}

QString failureOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const ServerError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

TEST_F(PgWaits, AServerThatStopsAnsweringEndsTheSaveWithAMessageAndTheNextRequestReconnects)
{
    auto clerk = throughRelay();
    insert(*clerk, QStringLiteral("T0"));
    relay->setStalled(true);
    QElapsedTimer waited;
    waited.start();
    const QString message = failureOf([&] {
        ServerTransaction tx(*clerk);
        insert(*clerk, QStringLiteral("T1"));
        tx.commit();
    });
    const qint64 ms = waited.elapsed();
    RecordProperty("waited_ms", int(ms));
    std::printf("stalled server: the save gave up after %lld ms (answer bound %d s)\n", (long long)ms,
                shortLimits().answerSeconds());
    EXPECT_TRUE(message.startsWith(QStringLiteral("服务器 %1 秒没有应答").arg(shortLimits().answerSeconds())))
        << message.toStdString();
    EXPECT_FALSE(clerk->inTransaction());

    relay->setStalled(false);
    EXPECT_EQ(count(QStringLiteral("BILL_CODE = 'T1'")), 0);
    insert(*clerk, QStringLiteral("T2")); // a new connection, through the same relay
    EXPECT_EQ(count(QStringLiteral("BILL_CODE in ('T0', 'T2')")), 2);
}

TEST_F(PgWaits, ARowAnotherWorkstationHoldsAndALongStatementEndWithTheirOwnMessages)
{
    insert(test->connection(), QStringLiteral("L1"));
    auto holder = test->openAnotherPg(shortLimits());
    PgServer::Limits lockFirst = shortLimits();
    lockFirst.statementSeconds = 5; // the lock's own bound runs out first
    auto clerk = test->openAnotherPg(lockFirst);
    // The bounds are the session's own.
    EXPECT_EQ(clerk->open(QStringLiteral("show lock_timeout")).rows[0][0].toString(), QStringLiteral("1s"));
    EXPECT_EQ(clerk->open(QStringLiteral("show statement_timeout")).rows[0][0].toString(), QStringLiteral("5s"));
    ServerTransaction held(*holder);
    holder->execute(QStringLiteral("update TAB_BIG_GOODS set WEIGHT = 11 where BILL_CODE = 'L1'"));

    const QString locked = failureOf([&] {
        ServerTransaction tx(*clerk);
        clerk->execute(QStringLiteral("update TAB_BIG_GOODS set WEIGHT = 12 where BILL_CODE = 'L1'"));
        tx.commit();
    });
    EXPECT_EQ(locked, QStringLiteral("要保存的记录正被其他工作站占用，等待超过 1 秒，操作已取消，数据没有保存。请稍后重试。"));
    EXPECT_FALSE(clerk->inTransaction());
    held.rollback();

    EXPECT_EQ(clerk->open(QStringLiteral("select 1 as one")).rows[0][0].toInt(), 1); // the connection stays usable

    const QString slow = failureOf([&] { holder->open(QStringLiteral("select pg_sleep(3) as slept")); });
    EXPECT_TRUE(slow.startsWith(QStringLiteral("服务器执行超过 1 秒仍未完成"))) << slow.toStdString();
    EXPECT_EQ(holder->open(QStringLiteral("select 1 as one")).rows[0][0].toInt(), 1);
}

TEST_F(PgWaits, ACommitWhoseAnswerIsLostIsFoundOutOnANewConnection)
{
    auto clerk = throughRelay();
    ASSERT_EQ(count(QStringLiteral("1=1")), 0);

    // The server committed; the answer never came back: the save counts as done.
    relay->dropNextCommit(LoopbackRelay::CommitDrop::AfterAnswer);
    {
        ServerTransaction tx(*clerk);
        insert(*clerk, QStringLiteral("C1"));
        EXPECT_NO_THROW(tx.commit());
    }
    EXPECT_TRUE(relay->commitDropped());
    EXPECT_EQ(count(QStringLiteral("BILL_CODE = 'C1'")), 1);

    // The COMMIT never reached the server: the clerk hears so, and saving again works.
    relay->dropNextCommit(LoopbackRelay::CommitDrop::BeforeForwarding);
    const QString message = failureOf([&] {
        ServerTransaction tx(*clerk);
        insert(*clerk, QStringLiteral("C2"));
        tx.commit();
    });
    EXPECT_TRUE(message.contains(QStringLiteral("本次保存没有写入服务器"))) << message.toStdString();
    EXPECT_EQ(count(QStringLiteral("BILL_CODE = 'C2'")), 0);
    ServerTransaction again(*clerk);
    insert(*clerk, QStringLiteral("C2"));
    again.commit();
    EXPECT_EQ(count(QStringLiteral("BILL_CODE = 'C2'")), 1);
}

TEST_F(PgWaits, ASaveWhoseOutcomeCouldNotBeAskedIsSettledBySavingAgainNeverTwice)
{
    auto clerk = throughRelay();
    ClientDataSet goods;
    goods.setRemoteServer(clerk.get());
    goods.setCommandText(QStringLiteral("select BILL_CODE, SEND_DATE, WEIGHT from TAB_BIG_GOODS where 1=0"));
    goods.open();
    const auto stage = [&](const QString &bill) {
        goods.append();
        goods.fieldByName(QStringLiteral("BILL_CODE"))->setAsString(bill);
        goods.fieldByName(QStringLiteral("SEND_DATE"))->setAsDateTime(QDateTime(QDate(2024, 5, 18), QTime(9, 0)));
        goods.fieldByName(QStringLiteral("WEIGHT"))->setAsFloat(10);
        goods.post();
    };

    for (const auto how : {LoopbackRelay::CommitDrop::AfterAnswer, LoopbackRelay::CommitDrop::BeforeForwarding}) {
        const bool landed = how == LoopbackRelay::CommitDrop::AfterAnswer;
        SCOPED_TRACE(landed ? "the commit took effect" : "the commit never arrived");
        const QString bill = landed ? QStringLiteral("U1") : QStringLiteral("U2");
        stage(bill);
        // The answer is lost and the server cannot be reached to ask.
        relay->dropNextCommit(how);
        relay->setRefusingNew(true);
        try {
            goods.applyUpdates(0);
            ADD_FAILURE() << "the save was reported although nobody knows whether it took effect";
        } catch (const ServerError &e) {
            EXPECT_FALSE(e.unresolvedCommit().isEmpty());
            EXPECT_TRUE(e.message().contains(QStringLiteral("暂时无法确认"))) << e.message().toStdString();
        }
        EXPECT_EQ(goods.changeCount(), 1);
        // Saving again while the server is still away changes nothing.
        EXPECT_THROW(goods.applyUpdates(0), ServerError);
        EXPECT_EQ(goods.changeCount(), 1);

        relay->setRefusingNew(false);
        EXPECT_EQ(goods.applyUpdates(0), 0); // no refusal: a landed insert is not sent a second time
        EXPECT_EQ(goods.changeCount(), 0);
        EXPECT_EQ(count(QStringLiteral("BILL_CODE = '%1'").arg(bill)), 1);
    }
}

TEST_F(PgWaits, CopiedRowsWaitingOnAnotherWorkstationsRowFailAsRowsSentAloneDo)
{
    // Another workstation is saving one of the waybills and has not committed yet.
    auto holder = test->openAnotherPg(shortLimits());
    ServerTransaction held(*holder);
    insert(*holder, QStringLiteral("H0050"));

    PgServer::Limits lockFirst = shortLimits();
    lockFirst.statementSeconds = 5; // the lock's own bound runs out first
    auto clerk = test->openAnotherPg(lockFirst);
    const ApplyRequest upload = uploadOf(300);
    const QString copied = failureOf([&] { clerk->applyDelta(upload, -1, {}); });
    const QString alone = failureOf([&] { clerk->ServerConnection::applyDelta(upload, -1, {}); });
    // Not a refusal of the row: the whole save ends, with the same words either way.
    EXPECT_EQ(copied, QStringLiteral("要保存的记录正被其他工作站占用，等待超过 1 秒，操作已取消，数据没有保存。请稍后重试。"));
    EXPECT_EQ(copied, alone);
    EXPECT_FALSE(clerk->inTransaction());
    held.rollback();
    EXPECT_EQ(count(QStringLiteral("BILL_CODE like 'H%'")), 0);

    EXPECT_EQ(clerk->applyDelta(upload, -1, {}).accepted.size(), 300);
    EXPECT_EQ(count(QStringLiteral("BILL_CODE like 'H%'")), 300);
}

TEST_F(PgWaits, AServerThatStopsAnsweringDuringACopyEndsTheSaveWithAMessage)
{
    // The copied rows wait on another workstation's row with no lock bound, so the relay can be
    // stalled while the COPY's statements are surely under way.
    PgServer::Limits unboundedLock = shortLimits();
    unboundedLock.lockSeconds = 0;
    auto clerk = throughRelay(unboundedLock);
    auto holder = test->openAnotherPg(shortLimits());
    ServerTransaction held(*holder);
    insert(*holder, QStringLiteral("H0050"));

    QString message;
    std::thread save([&] { message = failureOf([&] { clerk->applyDelta(uploadOf(3000), -1, {}); }); });
    const auto admin = test->openAdministration();
    bool waiting = false;
    for (int i = 0; i < 1000 && !waiting; ++i) {
        waiting = admin->open(QStringLiteral("select count(*) from pg_stat_activity where pid = %1 "
                                             "and wait_event_type = 'Lock' and query like 'SAVEPOINT kv_copy%'")
                                  .arg(clerk->backendPid()))
                      .rows[0][0]
                      .toLongLong()
                  > 0;
        if (!waiting)
            QThread::msleep(10);
    }
    EXPECT_TRUE(waiting);
    relay->setStalled(true);
    save.join();
    EXPECT_TRUE(message.startsWith(QStringLiteral("服务器 %1 秒没有应答").arg(unboundedLock.answerSeconds())))
        << message.toStdString();
    EXPECT_FALSE(clerk->inTransaction());

    relay->setStalled(false);
    held.rollback();
    const ApplyOutcome again = clerk->applyDelta(uploadOf(3000), -1, {}); // on a new connection
    EXPECT_EQ(again.accepted.size(), 3000);
    EXPECT_EQ(count(QStringLiteral("BILL_CODE like 'H%'")), 3000);
}

namespace {

// The clerk in front of a slow server: watches the wait as the progress window does and gives
// up once it has seen enough of it (never, when stopAfterMs is negative).
struct ClerkWatching : ServerWaitIndicator {
    explicit ClerkWatching(int stopAfterMs) : stopAfterMs(stopAfterMs) { install(this); }
    ~ClerkWatching() override { install(nullptr); }
    bool stillWaiting(int elapsedMs, int boundMs) override
    {
        if (firstShownMs < 0)
            firstShownMs = elapsedMs;
        lastBoundMs = boundMs;
        ++calls;
        return stopAfterMs < 0 || elapsedMs < stopAfterMs;
    }
    void waitEnded() override { ++ended; }
    int stopAfterMs;
    int firstShownMs = -1;
    int lastBoundMs = 0;
    int calls = 0;
    int ended = 0;
};

// What a host hears of its connection.
struct LineHeard {
    QStringList events;
    qint64 lastOffset = 0;
    void listenTo(ServerConnection &server)
    {
        server.setReachabilityListener([this](const ServerConnection::Reachability &r) {
            events << (r.reachable ? QStringLiteral("reached") : QStringLiteral("lost: ") + r.reason);
            if (r.reachable)
                lastOffset = r.clockOffsetSecs;
        });
    }
};

} // namespace

TEST_F(PgWaits, AWaitIsShownAfterASecondAndTheClerkCanStopItWithNothingSaved)
{
    PgServer::Limits limits = shortLimits();
    limits.statementSeconds = 20; // the workstation's own bound is far away
    auto clerk = throughRelay(limits);
    LineHeard line;
    line.listenTo(*clerk);
    insert(*clerk, QStringLiteral("W0"));
    {
        ClerkWatching watching(1500);
        relay->setStalled(true);
        QElapsedTimer waited;
        waited.start();
        const QString message = failureOf([&] {
            ServerTransaction tx(*clerk);
            insert(*clerk, QStringLiteral("W1"));
            tx.commit();
        });
        std::printf("stopped waiting after %lld ms\n", (long long)waited.elapsed());
        EXPECT_TRUE(message.startsWith(QStringLiteral("已停止等待服务器应答"))) << message.toStdString();
        EXPECT_GE(watching.firstShownMs, ServerWaitIndicator::kShowAfterMs);
        EXPECT_EQ(watching.lastBoundMs, limits.answerSeconds() * 1000);
        EXPECT_GE(watching.calls, 3) << "told about every tenth of a second";
        EXPECT_EQ(watching.ended, 1);
        EXPECT_FALSE(clerk->inTransaction());
        EXPECT_FALSE(ServerWait::showing());
    }
    EXPECT_TRUE(line.events.isEmpty()) << "a clerk who stops waiting has not lost the server: "
                                       << line.events.join(u';').toStdString();
    relay->setStalled(false);
    insert(*clerk, QStringLiteral("W2")); // a new connection
    EXPECT_EQ(count(QStringLiteral("BILL_CODE in ('W0', 'W2')")), 2);
    EXPECT_EQ(count(QStringLiteral("BILL_CODE = 'W1'")), 0);
    EXPECT_EQ(line.events, QStringList{QStringLiteral("reached")});
    EXPECT_LE(std::abs(line.lastOffset), 2) << "the server's clock came with the connection";
}

TEST_F(PgWaits, AQuickAnswerShowsNothingAndAConnectionThatCannotBeMadeCanBeLeftToo)
{
    auto clerk = throughRelay();
    ClerkWatching watching(1200);
    insert(*clerk, QStringLiteral("Q0"));
    EXPECT_EQ(watching.calls, 0);

    // A connection being made waits the same way: here on a server that takes the connection
    // and says nothing.
    relay->setStalled(true);
    PgServer::Limits limits = shortLimits();
    limits.connectSeconds = 30;
    const QString message = failureOf([&] { throughRelay(limits); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("已停止等待服务器应答"))) << message.toStdString();
    EXPECT_GT(watching.lastBoundMs, 0) << "a connection being made is bounded too";
    relay->setStalled(false);
}

TEST_F(PgWaits, TheListenerHearsWhenTheServerCannotBeReachedAndWhenItIsBack)
{
    auto clerk = throughRelay();
    LineHeard line;
    line.listenTo(*clerk);
    insert(*clerk, QStringLiteral("L0"));

    // Its own wait runs out: the server is lost.
    relay->setStalled(true);
    EXPECT_FALSE(failureOf([&] { insert(*clerk, QStringLiteral("L1")); }).isEmpty());
    ASSERT_EQ(line.events.size(), 1);
    EXPECT_TRUE(line.events[0].startsWith(QStringLiteral("lost: 服务器"))) << line.events[0].toStdString();

    // No connection can be made: lost again, with words for the clerk and libpq's under them.
    relay->setStalled(false);
    relay->setRefusingNew(true);
    QString details;
    try {
        insert(*clerk, QStringLiteral("L2"));
    } catch (const ServerError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("无法连接服务器"))) << e.message().toStdString();
        details = e.details();
    }
    EXPECT_FALSE(details.isEmpty());
    ASSERT_EQ(line.events.size(), 2);
    EXPECT_TRUE(line.events[1].startsWith(QStringLiteral("lost: 无法连接服务器")));

    relay->setRefusingNew(false);
    insert(*clerk, QStringLiteral("L3"));
    EXPECT_EQ(line.events.size(), 3);
    EXPECT_EQ(line.events.last(), QStringLiteral("reached"));
}

TEST_F(PgWaits, AMissingPasswordSaysWhereThePasswordGoes)
{
    // The test login needs a password over TCP; asked for without one and without a password file.
    const QString connection = kvtest::postgresConnectionString() + QStringLiteral(" passfile=/nonexistent");
    try {
        PgServer server(connection, QString(), QString(), shortLimits());
        GTEST_SKIP() << "the test server lets this login in without a password";
    } catch (const ServerError &e) {
        if (!e.details().contains(QLatin1String("no password supplied")))
            GTEST_SKIP() << "the server did not ask for a password: " << e.details().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("没有密码"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral(".pgpass")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("[Server]")));
    }
}

// The save marks a workstation may still have to ask about stay; only those older than a week
// are cleared, by the housekeeping that follows every so many commits.
TEST_F(PgWaits, TheMarksClearedAfterCommitsAreOnlyThoseOlderThanAWeek)
{
    ServerConnection &server = test->connection();
    server.execute(QStringLiteral("insert into kv_save_mark (save_id, saved_at) values "
                                  "('mark-of-last-week', localtimestamp - interval '8 days'), "
                                  "('mark-of-yesterday', localtimestamp - interval '1 day')"));
    auto clerk = test->openAnotherPg(shortLimits());
    for (int i = 0; i < 201; ++i) { // past the commits after which the marks are cleared
        ServerTransaction tx(*clerk);
        clerk->execute(QStringLiteral("update TAB_BIG_GOODS set WEIGHT = WEIGHT where 1=0"));
        tx.commit();
    }
    const auto marked = [&](const char *id) {
        return server.open(QStringLiteral("select count(*) from kv_save_mark where save_id = '%1'").arg(QLatin1String(id)))
            .rows[0][0]
            .toLongLong();
    };
    EXPECT_EQ(marked("mark-of-last-week"), 0);
    EXPECT_EQ(marked("mark-of-yesterday"), 1) << "a lost commit of yesterday can still be settled";
}

// A statement the server is still working on within its own bound is waited for: the
// workstation gives up only past the statement's bound and the few seconds after it.
TEST_F(PgWaits, AStatementWithinItsBoundIsWaitedForLongerThanTheSilenceAlone)
{
    PgServer::Limits limits = shortLimits();
    limits.statementSeconds = 7;
    auto clerk = test->openAnotherPg(limits);
    const int silentSeconds = PgServer::Limits::kAnswerGraceSeconds + 1; // longer than the grace alone
    EXPECT_EQ(failureOf([&] { clerk->open(QStringLiteral("select pg_sleep(%1)").arg(silentSeconds)); }), QString());
}
