/*
 * Tests ServerTransaction as a scope guard over a SqliteServer whose table T has one text key. A
 * guard left without commit, whether by exception or by plain scope exit, undoes its inserts, and
 * a guard opened inside another is nested and undoes only its own part. CommitFails makes the
 * first commit throw and counts rollbacks, showing that a failed commit is still rolled back when
 * the scope ends.
 */
#include <gtest/gtest.h>

#include "server/ServerTransaction.h"
#include "server/SqliteServer.h"

using namespace kv;

namespace {

struct GuardFixture : ::testing::Test {
    SqliteServer server;
    void SetUp() override { server.executeScript(QStringLiteral("create table T (K varchar(10) primary key);")); }
    // Counts the rows in T, so a test can see which inserts survived.
    int rows() { return int(server.open(QStringLiteral("select K from T")).rows.size()); }
    void add(const char *k) { server.execute(QStringLiteral("insert into T values (?)"), {QString::fromLatin1(k)}); }
};

} // namespace

TEST_F(GuardFixture, LeavingTheScopeByAnExceptionRollsBack)
{
    EXPECT_THROW(
        {
            ServerTransaction tx(server);
            add("a");
            throw Error(QStringLiteral("stop"));
        },
        Error);
    EXPECT_FALSE(server.inTransaction());
    EXPECT_EQ(rows(), 0);
}

TEST_F(GuardFixture, AnInnerGuardIsASavepointOfTheOuterTransaction)
{
    {
        ServerTransaction outer(server);
        add("a");
        {
            ServerTransaction inner(server);
            EXPECT_TRUE(inner.nested());
            add("b");
        } // rolled back to its savepoint only
        {
            // A second inner guard after the first: its commit keeps "c" inside the outer
            // transaction, which stays open.
            ServerTransaction inner(server);
            add("c");
            inner.commit();
        }
        EXPECT_TRUE(server.inTransaction());
        outer.commit();
    }
    EXPECT_FALSE(server.inTransaction());
    // Two rows remain, "a" and "c", because the uncommitted inner guard undid only "b".
    EXPECT_EQ(server.open(QStringLiteral("select K from T order by K")).rows.size(), 2);
    EXPECT_EQ(server.open(QStringLiteral("select K from T where K='b'")).rows.size(), 0);
}

TEST_F(GuardFixture, ACommittedGuardCannotBeCommittedAgain)
{
    ServerTransaction tx(server);
    tx.commit();
    EXPECT_THROW(tx.commit(), Error);
}

namespace {
// A connection whose commit fails once, as a server that goes away at that moment.
struct CommitFails : SqliteServer {
    bool failNext = true;
    int rollbacks = 0;
    void commit() override
    {
        if (failNext) {
            // Cleared before throwing, so only the first commit fails and any later one reaches
            // SqliteServer.
            failNext = false;
            throw ServerError(ServerError::Kind::Failed, QStringLiteral("commit lost"));
        }
        SqliteServer::commit();
    }
    void rollback() override
    {
        ++rollbacks;
        SqliteServer::rollback();
    }
};
} // namespace

TEST(ServerTransactionGuard, AFailedCommitIsRolledBackWhenTheScopeIsLeft)
{
    CommitFails server;
    server.executeScript(QStringLiteral("create table T (K varchar(10) primary key);"));
    EXPECT_THROW(
        {
            ServerTransaction tx(server);
            server.execute(QStringLiteral("insert into T values ('a')"));
            tx.commit();
        },
        ServerError);
    // Exactly one rollback, made as the guard's scope ended after its commit threw.
    EXPECT_EQ(server.rollbacks, 1);
    EXPECT_FALSE(server.inTransaction());
    EXPECT_TRUE(server.open(QStringLiteral("select K from T")).rows.isEmpty());
}
