/*
 * These tests check ClientDataSet::applyUpdates against a real GOODS table on both SQLite and
 * Postgres, each starting from the same three server rows. Client changes are applied through a
 * FaultyServer wrapped around the connection, so that chosen statements fail. Results are read
 * straight from the server with serverRows, and from changeCount and delta. applyUpdates returns
 * the number of refused rows. Its first argument is how many refusals may be absorbed before
 * everything is rolled back, with -1 for no limit. A second argument of false leaves the merge to
 * a caller that commits itself.
 */
#include <gtest/gtest.h>

#include "data/ClientDataSet.h"
#include "support/FaultyServer.h"
#include "support/TestServer.h"

using namespace kv;

namespace {

// A server table with three rows, and a client dataset opened on it through a connection that
// can be told to fail or refuse; on each server engine.
struct ApplyFixture : ::testing::TestWithParam<kvtest::Engine> {
    // TearDown releases the members in a fixed order: the dataset first, then the wrapper, then
    // the server, because faulty wraps test's connection and cds uses faulty.
    std::unique_ptr<kvtest::TestServer> test;
    // This points into test and is valid only while test lives. It bypasses the wrapper, so checks
    // on it never trip failAtStatement.
    ServerConnection *server = nullptr;
    std::unique_ptr<kvtest::FaultyServer> faulty;
    ClientDataSet cds;

    void SetUp() override
    {
        KV_REQUIRE_ENGINE(GetParam());
        test = std::make_unique<kvtest::TestServer>(GetParam());
        server = &test->connection();
        faulty = std::make_unique<kvtest::FaultyServer>(*server);
        server->executeScript(QStringLiteral(
            "create table GOODS (BILL_CODE varchar(20) primary key, WEIGHT float not null, SITE varchar(30));"
            "insert into GOODS values ('A1', 31, 'x');"
            "insert into GOODS values ('A2', 32, 'y');"
            "insert into GOODS values ('A3', 33, 'z');"));
        cds.setObjectName(QStringLiteral("cdsSave"));
        // All of the dataset's traffic, including applies, goes through the wrapper that can be
        // made to fail.
        cds.setRemoteServer(faulty.get());
        // The query has an optimiser hint, a table alias and a computed EXTRA column.
        // updateTableName must still resolve to GOODS, and EXTRA must not be sent back.
        cds.setCommandText(QStringLiteral("select /*+index(t,GOODS_P)*/ t.*, 1 as EXTRA from GOODS t where 1=1"));
        cds.open();
    }

    // SITE is left null here, so serverRows prints such a row as "N1:".
    void insertRow(const char *code, double weight)
    {
        cds.append();
        cds.fieldByName(QStringLiteral("BILL_CODE"))->setAsString(QString::fromLatin1(code));
        cds.fieldByName(QStringLiteral("WEIGHT"))->setAsFloat(weight);
        cds.post();
    }

    // Three changes: modify A1, delete A2, insert N1.
    void threeChanges()
    {
        // An ASSERT inside this void helper ends only the helper, and the test then carries on
        // with fewer changes.
        ASSERT_TRUE(cds.locate(QStringLiteral("BILL_CODE"), QStringLiteral("A1")));
        cds.edit();
        cds.fieldByName(QStringLiteral("SITE"))->setAsString(QStringLiteral("changed"));
        cds.post();
        ASSERT_TRUE(cds.locate(QStringLiteral("BILL_CODE"), QStringLiteral("A2")));
        cds.deleteRecord();
        insertRow("N1", 40);
    }

    void TearDown() override
    {
        cds.close();
        faulty.reset();
        test.reset();
    }

    // Rows are listed as CODE:SITE in key order, with a null SITE printing as empty, read over the
    // unwrapped connection.
    QStringList serverRows()
    {
        QStringList out;
        for (const Row &r : server->open(QStringLiteral("select BILL_CODE, SITE from GOODS order by BILL_CODE")).rows)
            out << r[0].toString() + QLatin1Char(':') + r[1].toString();
        return out;
    }
};

} // namespace

TEST_P(ApplyFixture, InsertsModificationsAndDeletionsReachTheServerAndAreMerged)
{
    threeChanges();
    EXPECT_EQ(cds.changeCount(), 3);
    EXPECT_EQ(cds.updateTableName(), QStringLiteral("GOODS"));
    // With a limit of 0 and no refusal, all three changes are committed and merged, which empties
    // the log.
    EXPECT_EQ(cds.applyUpdates(0), 0);
    EXPECT_EQ(cds.changeCount(), 0);
    EXPECT_EQ(serverRows(), (QStringList{"A1:changed", "A3:z", "N1:"}));
    EXPECT_FALSE(server->inTransaction());
}

TEST_P(ApplyFixture, RefusedRowGoesThroughReconcileAndTheLimitDecides)
{
    QStringList reconciled;
    cds.onReconcileError = [&](ClientDataSet &row, const ServerError &e, UpdateKind kind) {
        reconciled << row.fieldByName(QStringLiteral("BILL_CODE"))->asString();
        EXPECT_EQ(kind, UpdateKind::Insert);
        EXPECT_FALSE(e.message().isEmpty());
        return ReconcileAction::Skip;
    };
    threeChanges();
    // A3 already exists on the server, so this fourth change is the one that is refused.
    insertRow("A3", 50); // the key is taken on the server

    // A maximum of 0: one refusal rolls everything back and the change log stays whole.
    EXPECT_EQ(cds.applyUpdates(0), 1);
    EXPECT_EQ(reconciled, QStringList{"A3"});
    // The log still holds four changes: the three from threeChanges plus the refused insert.
    EXPECT_EQ(cds.changeCount(), 4);
    EXPECT_EQ(serverRows(), (QStringList{"A1:x", "A2:y", "A3:z"}));

    // No limit: the accepted rows are committed and merged, the refused one stays pending.
    EXPECT_EQ(cds.applyUpdates(-1), 1);
    EXPECT_EQ(cds.changeCount(), 1);
    EXPECT_EQ(serverRows(), (QStringList{"A1:changed", "A3:z", "N1:"}));
    auto delta = cds.delta();
    delta->first();
    EXPECT_EQ(delta->fieldByName(QStringLiteral("BILL_CODE"))->asString(), QStringLiteral("A3"));
    EXPECT_EQ(delta->updateStatus(), UpdateStatus::Inserted);
}

// The server row is deleted behind the client's back. The client's delete then matches no row,
// which counts as one refusal and leaves the change pending.
TEST_P(ApplyFixture, ARowChangedByAnotherUserIsRefused)
{
    ASSERT_TRUE(cds.locate(QStringLiteral("BILL_CODE"), QStringLiteral("A3")));
    cds.deleteRecord();
    server->execute(QStringLiteral("delete from GOODS where BILL_CODE='A3'"));
    EXPECT_EQ(cds.applyUpdates(-1), 1);
    EXPECT_EQ(cds.changeCount(), 1);
}

TEST_P(ApplyFixture, AConnectionThatFailsMidwayLosesNothing)
{
    threeChanges();
    // A failure is injected at each of the three statements in turn, with the counter reset before
    // every attempt. Even when earlier statements have already run, nothing is committed, the log
    // stays whole, and no transaction is left open.
    for (int failAt = 1; failAt <= 3; ++failAt) {
        faulty->statements = 0;
        faulty->failAtStatement = failAt;
        EXPECT_THROW(cds.applyUpdates(-1), ServerError) << "failing at statement " << failAt;
        EXPECT_EQ(cds.changeCount(), 3);
        EXPECT_EQ(serverRows(), (QStringList{"A1:x", "A2:y", "A3:z"}));
        EXPECT_FALSE(server->inTransaction());
    }
    // Setting failAtStatement to 0 turns injection off, and the same log then applies in full.
    faulty->failAtStatement = 0;
    EXPECT_EQ(cds.applyUpdates(-1), 0);
    EXPECT_EQ(serverRows(), (QStringList{"A1:changed", "A3:z", "N1:"}));
}

// The caller's own update to A3 is inside the transaction. The apply's rollback must undo only the
// apply's own work, so A3:mine survives the commit.
TEST_P(ApplyFixture, InsideTheCallersTransactionARollbackOfTheApplyLeavesTheTransactionUsable)
{
    server->startTransaction();
    server->execute(QStringLiteral("update GOODS set SITE='mine' where BILL_CODE='A3'"));
    insertRow("A1", 50); // refused
    EXPECT_EQ(cds.applyUpdates(0), 1);
    EXPECT_TRUE(server->inTransaction());
    server->commit();
    EXPECT_EQ(serverRows(), (QStringList{"A1:x", "A2:y", "A3:mine"}));
}

// Abort stops at the first refusal, the A1 insert, so N2 is never sent and both changes stay
// pending. With Cancel, the A1 row is reverted, leaving 3 read rows plus N2, and N2 is applied.
TEST_P(ApplyFixture, ReconcileAbortStopsAndCancelRevertsTheRow)
{
    insertRow("A1", 50);
    insertRow("N2", 50);
    cds.onReconcileError = [](ClientDataSet &, const ServerError &, UpdateKind) { return ReconcileAction::Abort; };
    EXPECT_EQ(cds.applyUpdates(-1), 1);
    EXPECT_EQ(cds.changeCount(), 2);
    EXPECT_EQ(serverRows().size(), 3);

    cds.onReconcileError = [](ClientDataSet &, const ServerError &, UpdateKind) { return ReconcileAction::Cancel; };
    EXPECT_EQ(cds.applyUpdates(-1), 1);
    EXPECT_EQ(cds.changeCount(), 0);
    EXPECT_EQ(cds.recordCount(), 4) << "the cancelled insert is gone from the dataset";
}

// Merging is deferred when the second argument is false. Because the caller rolled back, the
// untouched log can be applied again in full.
TEST_P(ApplyFixture, ACallerThatCommitsItselfMergesAfterItsCommit)
{
    threeChanges();
    server->startTransaction();
    EXPECT_EQ(cds.applyUpdates(0, false), 0);
    EXPECT_EQ(cds.changeCount(), 3) << "nothing merged before the caller's commit";
    server->rollback(); // the caller's commit did not happen
    EXPECT_EQ(serverRows(), (QStringList{"A1:x", "A2:y", "A3:z"}));
    EXPECT_EQ(cds.applyUpdates(0), 0);
    EXPECT_EQ(cds.changeCount(), 0);
    EXPECT_EQ(serverRows(), (QStringList{"A1:changed", "A3:z", "N1:"}));
}

// The maximum error count is a number of refusals the apply may absorb: only more than that
// rolls it back.
TEST_P(ApplyFixture, TheErrorLimitRollsBackOnlyWhenRefusalsExceedIt)
{
    struct Case {
        int maxErrors;
        int refusals;
        bool rolledBack;
    };
    // Each case traces as follows. With a limit of 1 and one refusal, N1 is kept and one change
    // stays pending. With two refusals, the limit is exceeded, all is rolled back, and 3 changes
    // stay pending. With a limit of 0 and one refusal, the apply is rolled back and 2 changes stay
    // pending.
    for (const Case c : {Case{1, 1, false}, Case{1, 2, true}, Case{2, 2, false}, Case{0, 1, true}}) {
        SCOPED_TRACE(testing::Message() << "max " << c.maxErrors << ", refusals " << c.refusals);
        // The fixture's own TearDown still runs once more when the test ends.
        TearDown(); // a fresh server with the three rows for every case
        SetUp();
        insertRow("N1", 40);
        insertRow("A1", 50); // key taken: refused
        if (c.refusals > 1)
            insertRow("A2", 50);
        EXPECT_EQ(cds.applyUpdates(c.maxErrors), c.refusals);
        EXPECT_EQ(serverRows().contains(QStringLiteral("N1:")), !c.rolledBack);
        EXPECT_EQ(cds.changeCount(), c.rolledBack ? c.refusals + 1 : c.refusals);
    }
}

// The update must locate the server row by the key as read, A1. It then keeps that row's SITE x
// under the new key B1.
TEST_P(ApplyFixture, AChangedKeyFindsItsRowByTheOriginalKey)
{
    ASSERT_TRUE(cds.locate(QStringLiteral("BILL_CODE"), QStringLiteral("A1")));
    cds.edit();
    cds.fieldByName(QStringLiteral("BILL_CODE"))->setAsString(QStringLiteral("B1"));
    cds.post();
    EXPECT_EQ(cds.applyUpdates(0), 0);
    EXPECT_EQ(serverRows(), (QStringList{"A2:y", "A3:z", "B1:x"}));
}

// EngineParamName gives each instance a readable name for its engine.
INSTANTIATE_TEST_SUITE_P(Engines, ApplyFixture,
                         ::testing::Values(kvtest::Engine::Sqlite, kvtest::Engine::Postgres),
                         kvtest::EngineParamName());
