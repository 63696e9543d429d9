/*
 * Tests ApplyWithModifyLog, which saves a dataset's pending changes. When some of them are
 * deletions, it also writes one row per deleted record to TAB_MODIFY through a second dataset, all
 * in one server transaction. The fixture loads five bills into the test host and sets the globals
 * and the server time that the log rows copy. It opens the edited dataset and the log dataset on a
 * WatchedServer, which counts transaction calls and notes the screen cursor at each statement.
 * Helper queries read the real connection directly, so they see committed data without adding to
 * those counts. Parameterized cases inject failures and expect a full rollback with every change
 * still pending, followed by a clean retry.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "support/FaultyServer.h"
#include "support/TestHost.h"
#include "support/QtPrinters.h"
#include "data/ClientDataSet.h"
#include "server/SqliteServer.h"
#include "services/ModifyLog.h"
#include "ui/BusyCursor.h"

using namespace kv;

namespace {

// Counts the transaction calls and notes the screen cursor while the server is written.
class WatchedServer : public kvtest::FaultyServer {
public:
    using FaultyServer::FaultyServer;
    int transactions = 0, commits = 0, rollbacks = 0, savepoints = 0;
    bool failCommit = false;
    QList<int> cursorsWhileWriting;

    void startTransaction() override { ++transactions; FaultyServer::startTransaction(); }
    void commit() override
    {
        // The forced failure is thrown before commits is counted and before the inner server is
        // reached, so the transaction stays open for the caller's rollback.
        if (failCommit)
            throw ServerError(ServerError::Kind::Failed, QStringLiteral("Socket error: connection lost"));
        ++commits;
        FaultyServer::commit();
    }
    void rollback() override { ++rollbacks; FaultyServer::rollback(); }
    void savepoint(const QString &n) override { ++savepoints; FaultyServer::savepoint(n); }
    int execute(const QString &sql, const QVariantList &params = {}) override
    {
        // Sampled before each statement is forwarded, so the list holds the cursor shape for every
        // statement a save sends.
        cursorsWhileWriting.append(screenCursor());
        return FaultyServer::execute(sql, params);
    }
};

// The fields whose values make up a deleted bill's DELETE_OR_UPDATE_ID text, in this order. The
// save is expected to accept send_site in lower case although the column is SEND_SITE.
const QStringList kLogFields = {QStringLiteral("send_site"), QStringLiteral("DISPATCH_SITE"),
                                QStringLiteral("SEND_DATE"), QStringLiteral("DISPATCH_FEE"),
                                QStringLiteral("REGISTER_MAN")};

class ModifyLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString insert = QStringLiteral(
            "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, SEND_SITE, DISPATCH_SITE, DISPATCH_FEE, "
            "REGISTER_MAN, REMARK) values (?,?,?,?,?,?,?)");
        // One send time for all five bills; each log text shows it as yyyy-MM-dd hh:mm:ss.
        const QDateTime sent(QDate(2024, 3, 1), QTime(8, 0, 0));
        db.execute(insert, {QStringLiteral("1001"), sent, QStringLiteral("北京"), QStringLiteral("上海"), 12.5,
                            QStringLiteral("李四"), QString()});
        // Bill 1002 has no fee, which is the case where a log text must leave an empty slot.
        db.execute(insert, {QStringLiteral("1002"), sent, QStringLiteral("北京"), QStringLiteral("广州"), QVariant(),
                            QStringLiteral("李四"), QString()});
        db.execute(insert, {QStringLiteral("1003"), sent, QStringLiteral("天津"), QStringLiteral("上海"), 3,
                            QStringLiteral("王五"), QString()});
        db.execute(insert, {QStringLiteral("1004"), sent, QStringLiteral("天津"), QStringLiteral("上海"), 4,
                            QStringLiteral("王五"), QString()});
        db.execute(insert, {QStringLiteral("1005"), sent, QStringLiteral("天津"), QStringLiteral("上海"), 5,
                            QStringLiteral("王五"), QString()});

        // These three globals are copied into MODIFIER, MODIFIER_CODE and MODIFY_SITE of every log
        // row, and the fixed server time gives OPERATION_DATE.
        host.setGlobalValue(QStringLiteral("employeeName"), QStringLiteral("张三"));
        host.setGlobalValue(QStringLiteral("employeeCode"), QStringLiteral("0101"));
        host.setGlobalValue(QStringLiteral("site"), QStringLiteral("北京中心"));
        host.setServerDateTime(QDateTime(QDate(2024, 3, 5), QTime(10, 15, 59)));

        cdsQuery.setObjectName(QStringLiteral("cdsQuery"));
        // Both datasets talk to the watched wrapper rather than to db, so every call a save makes
        // is counted and can be made to fail.
        cdsQuery.setRemoteServer(&server);
        cdsQuery.setCommandText(QStringLiteral("select * from TAB_BIG_GOODS"));
        cdsQuery.open();
        comm.setObjectName(QStringLiteral("comm"));
        comm.setRemoteServer(&server);
    }

    void deleteBill(const char *code)
    {
        ASSERT_TRUE(cdsQuery.locate(QStringLiteral("BILL_CODE"), QString::fromLatin1(code)));
        cdsQuery.deleteRecord();
    }
    void setRemark(const char *code, const QString &remark)
    {
        ASSERT_TRUE(cdsQuery.locate(QStringLiteral("BILL_CODE"), QString::fromLatin1(code)));
        cdsQuery.edit();
        cdsQuery.fieldByName(QStringLiteral("REMARK"))->setAsString(remark);
        cdsQuery.post();
    }
    // Deletions and edits are interleaved, so the save must pick out the three deletions for
    // logging while still applying the two remark changes.
    void threeDeletionsTwoModifications()
    {
        deleteBill("1001");
        setRemark("1004", QStringLiteral("改过"));
        deleteBill("1002");
        deleteBill("1003");
        setRemark("1005", QStringLiteral("也改过"));
    }
    void save() { ApplyWithModifyLog(cdsQuery, comm, QStringLiteral("运单表"), QStringLiteral("Bill_Code"), kLogFields); }

    // Reads the first column of a query straight from db, bypassing the wrapper, so checking the
    // server neither counts as a call nor meets an injected failure.
    QStringList column(const QString &sql)
    {
        QStringList out;
        for (const Row &r : db.open(sql).rows)
            out << valueToText(r.value(0));
        return out;
    }
    QStringList billsOnServer() { return column(QStringLiteral("select BILL_CODE from TAB_BIG_GOODS order by BILL_CODE")); }
    // Null remarks read as '-', so an unchanged bill shows '-' and an edited one shows its new
    // remark.
    QStringList remarksOnServer() { return column(QStringLiteral("select nvl(REMARK,'-') from TAB_BIG_GOODS order by BILL_CODE")); }

    // Member order matters: host must be built before db binds to its server, and db before server
    // wraps it.
    kvtest::TestHost host;
    ServerConnection &db = host.server();
    WatchedServer server{db};
    ClientDataSet cdsQuery;
    ClientDataSet comm;
};

} // namespace

TEST_F(ModifyLog, DeletionsAreLoggedAndSavedInOneTransaction)
{
    threeDeletionsTwoModifications();
    save();

    // Exactly one transaction and one commit cover both the record changes and the log rows.
    EXPECT_EQ(server.transactions, 1);
    EXPECT_EQ(server.commits, 1);
    EXPECT_EQ(server.rollbacks, 0);
    EXPECT_EQ(billsOnServer(), QStringList({"1004", "1005"}));
    EXPECT_EQ(remarksOnServer(), QStringList({"改过", "也改过"}));
    EXPECT_EQ(cdsQuery.changeCount(), 0);
    EXPECT_EQ(comm.changeCount(), 0);
    // The log dataset stays open after a save that logged something; the modifications-only test
    // expects it closed.
    EXPECT_TRUE(comm.active());

    const ResultSet log = db.open(QStringLiteral("select * from TAB_MODIFY order by BILL_CODE"));
    ASSERT_EQ(log.rows.size(), 3);
    const auto value = [&](int row, const char *field) {
        return valueToText(log.rows[row].value(indexOfField(log.fields, QString::fromLatin1(field))));
    };
    const QRegularExpression guidForm(
        QStringLiteral(R"(^\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}$)"));
    QSet<QString> guids;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(guidForm.match(value(i, "GUID")).hasMatch()) << value(i, "GUID").toStdString();
        guids.insert(value(i, "GUID"));
        // All rows from one save share one operation time. Only the part up to the minute is
        // checked, so the seconds may differ from the host's server time.
        EXPECT_EQ(value(i, "OPERATION_DATE"), value(0, "OPERATION_DATE"));
        EXPECT_TRUE(value(i, "OPERATION_DATE").startsWith(QStringLiteral("2024-03-05 10:15:")));
        EXPECT_EQ(value(i, "OPERATION_TYPE"), QStringLiteral("删除"));
        EXPECT_EQ(value(i, "MODIFIER"), QStringLiteral("张三"));
        EXPECT_EQ(value(i, "MODIFIER_CODE"), QStringLiteral("0101"));
        EXPECT_EQ(value(i, "MODIFY_SITE"), QStringLiteral("北京中心"));
        EXPECT_EQ(value(i, "MODIFY_TABLE_NAME"), QStringLiteral("运单表"));
    }
    EXPECT_EQ(guids.size(), 3);
    EXPECT_EQ(QStringList({value(0, "BILL_CODE"), value(1, "BILL_CODE"), value(2, "BILL_CODE")}),
              QStringList({"1001", "1002", "1003"}));
    // Each log field value is followed by a bar, so five fields give five bars, and the null fee
    // of bill 1002 leaves two bars side by side.
    EXPECT_EQ(value(0, "DELETE_OR_UPDATE_ID"), QStringLiteral("北京|上海|2024-03-01 08:00:00|12.5|李四|"));
    EXPECT_EQ(value(1, "DELETE_OR_UPDATE_ID"), QStringLiteral("北京|广州|2024-03-01 08:00:00||李四|"));

    // Busy while the server is written, back to normal afterwards.
    ASSERT_FALSE(server.cursorsWhileWriting.isEmpty());
    // Every statement sent during the save ran under the busy cursor, and the default cursor is
    // back once save returns.
    for (int c : server.cursorsWhileWriting)
        EXPECT_EQ(c, int(CursorBusy));
    EXPECT_EQ(screenCursor(), int(CursorDefault));
}

TEST_F(ModifyLog, ModificationsAloneAreAppliedWithoutLog)
{
    setRemark("1004", QStringLiteral("改过"));
    save();

    // Only bill 1004's remark changed; the other four stay null and read as '-'.
    EXPECT_EQ(remarksOnServer(), QStringList({"-", "-", "-", "改过", "-"}));
    EXPECT_EQ(server.savepoints, 0); // the apply ran on its own, not inside a save transaction
    // With no deletion, the log dataset is never opened.
    EXPECT_FALSE(comm.active());
    EXPECT_TRUE(column(QStringLiteral("select GUID from TAB_MODIFY")).isEmpty());
    EXPECT_EQ(cdsQuery.changeCount(), 0);
    EXPECT_EQ(screenCursor(), int(CursorDefault));
}

namespace {

struct FailureCase {
    const char *name;
    const char *refuseSqlStartingWith; // nullptr: no refusal
    int failAtStatement;               // 0: no lost connection
    int reconcileCalls;                // refusals the edited dataset's handler sees
    bool failCommit = false;           // the commit itself fails
};

// A refused log insert reaches no handler of the edited dataset, so it makes zero reconcile calls,
// while a refused bill update is reported once to that dataset's handler. A failing fifth
// statement and a failing commit both strike after work has begun, so everything must be undone.
const FailureCase kFailures[] = {
    {"server_refuses_the_log_rows", "insert into TAB_MODIFY", 0, 0},
    {"server_refuses_a_record_change", "update TAB_BIG_GOODS", 0, 1},
    {"connection_lost_midway", nullptr, 5, 0},
    {"commit_fails_after_both_applies", nullptr, 0, 0, true},
};

class ModifyLogFailure : public ModifyLog, public ::testing::WithParamInterface<FailureCase> {};

} // namespace

TEST_P(ModifyLogFailure, RollsEverythingBackAndKeepsTheChangesPending)
{
    const FailureCase &c = GetParam();
    if (c.refuseSqlStartingWith) {
        const QString prefix = QString::fromLatin1(c.refuseSqlStartingWith);
        // Any statement whose text begins with the case's prefix, in any letter case, is refused.
        server.refuse = [prefix](const QString &sql, const QVariantList &) {
            return sql.startsWith(prefix, Qt::CaseInsensitive);
        };
    }
    server.failAtStatement = c.failAtStatement;
    server.failCommit = c.failCommit;
    int reconcileCalls = 0;
    // The handler skips every refusal, yet the save is still expected to throw and roll back.
    cdsQuery.onReconcileError = [&](ClientDataSet &, const ServerError &, UpdateKind) {
        ++reconcileCalls;
        return ReconcileAction::Skip;
    };
    threeDeletionsTwoModifications();

    EXPECT_THROW(save(), ServerError);
    EXPECT_EQ(server.rollbacks, 1);
    EXPECT_EQ(server.commits, 0);
    EXPECT_EQ(billsOnServer(), QStringList({"1001", "1002", "1003", "1004", "1005"}));
    EXPECT_EQ(remarksOnServer(), QStringList({"-", "-", "-", "-", "-"}));
    EXPECT_TRUE(column(QStringLiteral("select GUID from TAB_MODIFY")).isEmpty());
    // Five pending changes, three deletions and two remark edits, none of them lost to the failed
    // save.
    EXPECT_EQ(cdsQuery.changeCount(), 5);
    EXPECT_EQ(reconcileCalls, c.reconcileCalls);
    EXPECT_EQ(screenCursor(), int(CursorDefault));

    // The clerk's changes survived the rollback: saving again once the server takes them
    // writes them all, with their log rows, and the reconcile handler is the clerk's own again.
    server.refuse = nullptr;
    server.failAtStatement = 0;
    server.failCommit = false;
    // The retry meets no fault and must write everything, including the three log rows.
    save();
    EXPECT_EQ(billsOnServer(), QStringList({"1004", "1005"}));
    EXPECT_EQ(column(QStringLiteral("select BILL_CODE from TAB_MODIFY order by BILL_CODE")),
              QStringList({"1001", "1002", "1003"}));
    // The retry sees no refusal, so the count stays where the failing save left it.
    EXPECT_EQ(reconcileCalls, c.reconcileCalls);
    ASSERT_TRUE(bool(cdsQuery.onReconcileError));
}

// Each case's name becomes the test name's suffix.
INSTANTIATE_TEST_SUITE_P(Cases, ModifyLogFailure, ::testing::ValuesIn(kFailures),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ModifyLog, AFieldMissingFromTheRecordFailsBeforeAnythingIsSent)
{
    deleteBill("1001");
    EXPECT_THROW(ApplyWithModifyLog(cdsQuery, comm, QStringLiteral("运单表"), QStringLiteral("Bill_Code"),
                                    {QStringLiteral("send_site"), QStringLiteral("NO_SUCH_FIELD")}),
                 Error);
    // The fields are checked before any transaction or statement, so nothing reaches the server
    // and the deletion stays pending.
    EXPECT_EQ(server.transactions, 0);
    EXPECT_TRUE(server.cursorsWhileWriting.isEmpty());
    EXPECT_EQ(billsOnServer().size(), 5);
    EXPECT_EQ(cdsQuery.changeCount(), 1);
    // The log dataset must not be left halfway through inserting a log row.
    EXPECT_NE(comm.state(), DataSetState::Insert);
    EXPECT_EQ(screenCursor(), int(CursorDefault));
}

TEST(ModifyGuid, IsBracedUpperCaseAndNew)
{
    const QString a = newModifyGuid(), b = newModifyGuid();
    // 38 characters: 32 hex digits, 4 hyphens and 2 braces.
    EXPECT_EQ(a.size(), 38);
    EXPECT_EQ(a, a.toUpper());
    EXPECT_TRUE(a.startsWith(QLatin1Char('{')) && a.endsWith(QLatin1Char('}')));
    EXPECT_NE(a, b);
}
