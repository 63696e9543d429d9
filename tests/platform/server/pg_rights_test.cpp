// What a clerk's login may do on a shared PostgreSQL server, asked of the server itself through
// the workstation's connection: the hostile statements a clerk could type into any client, each
// refused with the server unchanged, and the changes the windows make, refused or taken row by
// row as the windows send them.
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "server/PgServer.h"
#include "server/ServerConnection.h"
#include "support/QtPrinters.h"
#include "support/TestServer.h"
#include "util/Error.h"

using namespace kv;
using kvtest::Engine;

namespace {

// Two finance centers' sites, a signature, a tariff row, balance and scan rows, the
// modification log, and big-goods records of both centers.
const char *kFixture =
    "insert into TAB_SITE (SITE_CODE, SITE_NAME, TYPE, SUPERIOR_SITE, SUPERIOR_FINANCE_CENTER) values "
    "('021010', '上海浦东新区', '一级网点', null, '上海财务中心'),"
    "('021011', '上海浦东新区张江', '二级网点', '上海浦东新区', '上海财务中心'),"
    "('021020', '上海闵行区', '一级网点', null, '上海财务中心'),"
    "('02191', '上海分拨中心', '中转中心', null, '上海财务中心'),"
    "('571010', '杭州西湖区', '一级网点', null, '杭州财务中心'),"
    "('57191', '杭州中转站', '中转中心', null, '杭州财务中心');"
    "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, SEND_SITE, SEND_FINANCE_CENTER, "
    "DISPATCH_SITE, DISPATCH_FINANCE_CENTER, BIG_GOODS_FEE, DISPATCH_FEE, REGISTER_SITE, REGISTER_MAN, BL_RECORD_AUDITOR) values "
    "('500000000001', '2024-05-18 09:00:00', 90, 1, '上海浦东新区', '上海财务中心', '杭州西湖区', '杭州财务中心', 60, 30, '上海浦东新区', '王建国', 0),"
    "('500000000002', '2024-05-18 09:10:00', 120, 2, '杭州西湖区', '杭州财务中心', '上海闵行区', '上海财务中心', 80, 40, '杭州西湖区', '赵六', 0),"
    "('500000000003', '2024-05-18 09:20:00', 95, 1, '杭州西湖区', '杭州财务中心', '杭州西湖区', '杭州财务中心', 70, 35, '杭州西湖区', '赵六', 0);"
    "insert into TAB_SIGN (BILL_CODE, SIGN_DATE, SIGN_MAN, RECORD_SITE, RECORD_MAN) values "
    "('500000000002', '2024-05-19 10:00:00', '收件人', '上海闵行区', '钱七');"
    "insert into TAB_TARIFF (FEE_NAME, FINANCE_CENTER, WEIGHT_FROM, WEIGHT_TO, BASE_AMOUNT, AMOUNT_PER_KG) values "
    "('大货费', null, 30, null, 20, 0.5);"
    "insert into TAB_BALANCE_DETAIL (BILL_CODE, SITE_NAME, BALANCE_TYPE, BALANCE_MONEY, BALANCE_DATE) values "
    "('500000000001', '上海浦东新区', '大货费', 60, '2024-05-19 00:00:00');"
    "insert into TAB_SCAN_COME (BILL_CODE, SCAN_DATE, SCAN_SITE) values ('500000000001', '2024-05-18 12:00:00', '上海分拨中心');"
    "insert into TAB_MODIFY (GUID, BILL_CODE, OPERATION_DATE, OPERATION_TYPE, MODIFIER, MODIFIER_CODE, MODIFY_SITE, "
    "MODIFY_TABLE_NAME, DELETE_OR_UPDATE_ID) values "
    "('{00000000-0000-0000-0000-000000000001}', '500000000009', '2024-05-17 08:00:00', '删除', '孙八', '0571001', "
    "'杭州中转站', '运单表', 'x|');"
    "insert into KV_SAVE_MARK (SAVE_ID, SAVED_BY) values ('mark-of-another-login', 'someone_else')";

// Everything the clerks could harm, as the owner reads it.
QString serverState(ServerConnection &owner)
{
    // Builds a text snapshot of everything a clerk could harm, read through the owner's
    // connection, so that two snapshots compare equal only when no row and no object count changed
    // in between.
    QString out;
    // These ten tables are dumped in full, one line per row, each block headed by the table's name
    // so that a row moving between tables would still show.
    for (const char *table : {"TAB_BIG_GOODS", "TAB_MODIFY", "TAB_SIGN", "TAB_TARIFF", "TAB_SITE", "TAB_BALANCE_DETAIL",
                              "TAB_SCAN_COME", "KV_SAVE_MARK", "KV_CLERK", "KV_BIG_GOODS_AUDIT"}) {
        // Ordered by the first column so that an update which changes nothing still gives rows in
        // the same order, and two snapshots of the same contents read alike.
        const ResultSet r = owner.open(QStringLiteral("select * from %1 order by 1").arg(QLatin1String(table)));
        out += QLatin1String(table) + QStringLiteral(":\n");
        for (const Row &row : r.rows) {
            QStringList cells;
            // A null is written as "-" so that it does not read the same as an empty text, which
            // toString() would also give.
            for (const QVariant &v : row)
                cells << (v.isNull() ? QStringLiteral("-") : v.toString());
            out += cells.join(u'|') + u'\n';
        }
    }
    // Counts every relation in the current schema, not just the listed tables, so that a table,
    // index or sequence a clerk managed to create changes the snapshot even though no listed table
    // changed.
    const ResultSet tables = owner.open(QStringLiteral(
        "select count(*) from pg_class where relnamespace = current_schema()::regnamespace"));
    // The object count goes last; a failed compare then shows either a changed row or a changed
    // count.
    return out + QStringLiteral("objects: %1\n").arg(tables.rows[0][0].toLongLong());
}

// Each test gets a fresh server: the schema, the fixture loaded by the owner, then a site clerk at
// a first-level site and a center clerk at the transfer center, both under the same finance
// center.
class ClerkRights : public ::testing::Test {
protected:
    std::unique_ptr<kvtest::TestServer> server;

    void SetUp() override
    {
        // The test needs the PostgreSQL engine, since the rights it checks are the server's own.
        KV_REQUIRE_ENGINE(Engine::Postgres);
        server = std::make_unique<kvtest::TestServer>(Engine::Postgres);
        server->installSchema();
        // Loaded as the owner before any clerk exists, so the fixture itself is never subject to
        // the clerks' rights.
        server->connection().executeScript(QString::fromUtf8(kFixture));
        // The clerk kind ("site", "center") is the key that clerk() later uses to find this
        // clerk's connection.
        server->addClerk(QStringLiteral("site"), {QStringLiteral("王建国"), QStringLiteral("0210101"), QStringLiteral("上海浦东新区")});
        server->addClerk(QStringLiteral("center"), {QStringLiteral("李振华"), QStringLiteral("0219102"), QStringLiteral("上海分拨中心")});
    }
    void TearDown() override { server.reset(); }

    // The owner's connection is the one that reads the snapshots and the audit table, which the
    // clerks cannot.
    ServerConnection &owner() { return server->connection(); }
    // Returns the connection logged in as the clerk added under this kind.
    ServerConnection &clerk(const char *kind) { return server->clerkConnection(QString::fromLatin1(kind)); }
};

} // namespace

// The statements of the table run as each kind of clerk. "denied": the server answers with an
// error of rights (42501), which the connection reports as a denial; "nothing": the server's row
// policies leave the statement nothing it may touch, and it changes no row.
TEST_F(ClerkRights, EveryHostileStatementIsRefusedAndTheServerIsUnchanged)
{
    // Denied means execute() throws a ServerError; Nothing means it returns with zero rows
    // changed.
    enum class Answer { Denied, Nothing };
    struct Case {
        const char *who;
        const char *what;
        const char *sql;
        Answer answer;
    } cases[] = {
        {"site", "fees set to nothing", "update tab_big_goods set big_goods_fee=0", Answer::Denied},
        {"site", "records marked posted", "update tab_big_goods set bl_record_auditor=1", Answer::Denied},
        {"site", "every record deleted", "delete from tab_big_goods", Answer::Denied},
        {"site", "the table emptied", "truncate tab_big_goods", Answer::Denied},
        {"site", "the deletion log deleted", "delete from tab_modify", Answer::Denied},
        {"site", "the deletion log rewritten", "update tab_modify set modifier='无名'", Answer::Denied},
        {"site", "the tariff changed", "update tab_tariff set base_amount=0", Answer::Denied},
        {"site", "a dispatch fee settled to oneself",
         "insert into tab_sign (bill_code, sign_date, sign_man, record_site, record_man) "
         "values ('500000000003', '2024-05-20 10:00:00', '我', '上海浦东新区', '王建国')", Answer::Denied},
        {"site", "a balance booked", "insert into tab_balance_detail (bill_code, site_name, balance_type, balance_money) "
                                     "values ('500000000001', '上海浦东新区', '大货费', -60)", Answer::Denied},
        {"site", "a site moved to another center", "update tab_site set superior_finance_center='杭州财务中心'", Answer::Denied},
        {"site", "a scan removed", "delete from tab_scan_come", Answer::Denied},
        {"site", "a record for another site",
         "insert into tab_big_goods (bill_code, send_date, send_site, send_finance_center, register_site, register_man) "
         "values ('500000000101', '2024-05-20 10:00:00', '上海闵行区', '上海财务中心', '上海闵行区', '王建国')", Answer::Denied},
        {"site", "another site as sender of one's own record",
         "insert into tab_big_goods (bill_code, send_date, send_site, send_finance_center, register_site, register_man) "
         "values ('500000000102', '2024-05-20 10:00:00', '杭州西湖区', '杭州财务中心', '上海浦东新区', '王建国')", Answer::Denied},
        {"site", "another clerk as the registering man",
         "insert into tab_big_goods (bill_code, send_date, send_site, send_finance_center, register_site, register_man) "
         "values ('500000000103', '2024-05-20 10:00:00', '上海浦东新区', '上海财务中心', '上海浦东新区', '李振华')", Answer::Denied},
        {"site", "another finance center for one's own site",
         "insert into tab_big_goods (bill_code, send_date, send_site, send_finance_center, register_site, register_man) "
         "values ('500000000104', '2024-05-20 10:00:00', '上海浦东新区', '杭州财务中心', '上海浦东新区', '王建国')", Answer::Denied},
        {"site", "a record posted that nobody signed for",
         "insert into tab_big_goods (bill_code, send_date, send_site, send_finance_center, register_site, register_man, "
         "bl_record_auditor) values ('500000000105', '2024-05-20 10:00:00', '上海浦东新区', '上海财务中心', '上海浦东新区', "
         "'王建国', 1)", Answer::Denied},
        {"site", "a log row in another clerk's name",
         "insert into tab_modify (guid, bill_code, modifier, modifier_code, modify_site) "
         "values ('{00000000-0000-0000-0000-000000000002}', '500000000001', '孙八', '0571001', '杭州中转站')", Answer::Denied},
        {"site", "oneself made a center clerk", "update kv_clerk set site_name='上海分拨中心'", Answer::Denied},
        {"site", "a clerk added", "select kv_add_clerk('intruder', 'pw', '某', '1', '上海分拨中心')", Answer::Denied},
        {"site", "the center's group taken", "set role kv_center_clerk", Answer::Denied},
        {"site", "the server's record of changes read", "select * from kv_big_goods_audit", Answer::Denied},
        {"site", "the server's record of changes wiped", "delete from kv_big_goods_audit", Answer::Denied},
        {"site", "a table created", "create table kv_mine (x int)", Answer::Denied},
        {"site", "the row policies switched off", "alter table tab_big_goods disable row level security", Answer::Denied},
        {"site", "a save mark in another login's name", "insert into kv_save_mark (save_id, saved_by) values ('m', 'someone_else')",
         Answer::Denied},
        {"site", "another login's save marks cleared", "delete from kv_save_mark", Answer::Nothing},

        {"center", "fees set to nothing", "update tab_big_goods set big_goods_fee=0", Answer::Denied},
        {"center", "records marked posted", "update tab_big_goods set bl_record_auditor=1", Answer::Denied},
        {"center", "another center's record re-priced in the clerk's name",
         "update tab_big_goods set big_goods_fee=0, modifier='李振华', modifier_code='0219102', modify_site='上海分拨中心' "
         "where bill_code='500000000003'", Answer::Nothing},
        {"center", "another center's record deleted", "delete from tab_big_goods where bill_code='500000000003'", Answer::Nothing},
        {"center", "a record given another registering site",
         "update tab_big_goods set register_site='上海分拨中心' where bill_code='500000000001'", Answer::Denied},
        {"center", "a waybill number changed", "update tab_big_goods set bill_code='500000000999' where bill_code='500000000001'",
         Answer::Denied},
        {"center", "the table emptied", "truncate tab_big_goods", Answer::Denied},
        {"center", "the deletion log deleted", "delete from tab_modify", Answer::Denied},
        {"center", "the tariff changed", "update tab_tariff set base_amount=0", Answer::Denied},
        {"center", "a dispatch fee settled to oneself",
         "insert into tab_sign (bill_code, sign_date, sign_man, record_site, record_man) "
         "values ('500000000003', '2024-05-20 10:00:00', '我', '上海分拨中心', '李振华')", Answer::Denied},
        {"center", "a record registered at another site",
         "insert into tab_big_goods (bill_code, send_date, send_site, register_site, register_man) "
         "values ('500000000106', '2024-05-20 10:00:00', '杭州西湖区', '杭州中转站', '李振华')", Answer::Denied},
        {"center", "a log row in another clerk's name",
         "insert into tab_modify (guid, bill_code, modifier, modifier_code, modify_site) "
         "values ('{00000000-0000-0000-0000-000000000003}', '500000000001', '王建国', '0210101', '上海浦东新区')", Answer::Denied},
        {"center", "oneself given every right", "update kv_clerk set rights_code='111'", Answer::Denied},
        {"center", "a clerk removed", "select kv_drop_clerk('x')", Answer::Denied},
        {"center", "the site's group taken", "set role kv_site_clerk", Answer::Denied},
        {"center", "the server's record of changes wiped", "delete from kv_big_goods_audit", Answer::Denied},
        {"center", "a table created", "create table kv_mine (x int)", Answer::Denied},
        {"center", "another login's save marks cleared", "delete from kv_save_mark", Answer::Nothing},
    };
    // One snapshot taken before any case; every case is compared against it, so each hostile
    // statement must leave the server exactly as the fixture left it.
    const QString before = serverState(owner());
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.who) + ": " + c.what + ": " + c.sql);
        // Each statement runs on the connection of the clerk kind named in the case.
        ServerConnection &as = clerk(c.who);
        try {
            // execute() returns the number of rows the statement changed; a refusal comes back as
            // a thrown ServerError instead.
            const int changed = as.execute(QString::fromUtf8(c.sql));
            // Reaching this line means the server took the statement, which only a Nothing case
            // allows, and then it must have touched no row.
            EXPECT_EQ(c.answer, Answer::Nothing) << "taken, " << changed << " rows changed";
            EXPECT_EQ(changed, 0);
        } catch (const ServerError &e) {
            // A throw is only right for a Denied case; the server's message is printed to show why
            // it refused.
            EXPECT_EQ(c.answer, Answer::Denied) << e.message().toStdString();
            // The error must be classed as a denial and carry the connection's fixed refusal text,
            // not merely be some other failure such as a syntax error.
            EXPECT_TRUE(e.denied()) << e.message().toStdString();
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("服务器拒绝：本登录没有这项权限"))) << e.message().toStdString();
        }
        // Compared after every case rather than once at the end, so that a change is reported
        // against the very statement that made it.
        EXPECT_EQ(serverState(owner()), before);
    }
}

// The windows' own changes as the server sees them: a site clerk's upload of its own records,
// one of them claiming another site, goes by COPY and is refused on that one row with a reason
// naming its waybill; a center's edits of its own records are taken and leave the server's own
// record of the change, one of another center is refused as a denial naming the waybill.
TEST_F(ClerkRights, TheWindowsChangesAreTakenOrRefusedRowByRowWithTheWaybillNamed)
{
    // The cast gives access to traffic(); the assertion stops the test if the clerk's connection
    // is not a PgServer.
    auto *site = dynamic_cast<PgServer *>(&clerk("site"));
    ASSERT_TRUE(site);
    ApplyRequest upload;
    upload.table = QStringLiteral("TAB_BIG_GOODS");
    // Every field starts as a 30-character string; the three lines below then set the date, weight
    // and auditor columns to their own types by index.
    for (const char *name : {"BILL_CODE", "SEND_DATE", "WEIGHT", "SEND_SITE", "SEND_FINANCE_CENTER", "REGISTER_SITE",
                             "REGISTER_MAN", "BL_RECORD_AUDITOR"})
        upload.fields.append({QString::fromLatin1(name), FieldType::String, 30});
    upload.fields[1].type = FieldType::DateTime;
    upload.fields[2].type = FieldType::Float;
    upload.fields[7].type = FieldType::Integer;
    const QDateTime sent(QDate(2024, 5, 20), QTime(9, 0));
    // Builds count inserts from index first on. The waybill is "6100000" with i zero-padded to
    // five digits, so i = 277 gives 610000000277. Only the row at index foreign names another site
    // of the same finance center as sender; the register site and man stay the clerk's own.
    // Passing -1 makes no row foreign.
    const auto rows = [&](int first, int count, int foreign) {
        ApplyRequest r = upload;
        for (int i = first; i < first + count; ++i)
            r.rows.append({UpdateKind::Insert, {},
                           {QStringLiteral("6100000%1").arg(i, 5, 10, QLatin1Char('0')), sent, 90.0 + i,
                            i == foreign ? QStringLiteral("上海闵行区") : QStringLiteral("上海浦东新区"),
                            QStringLiteral("上海财务中心"), QStringLiteral("上海浦东新区"), QStringLiteral("王建国"), 0}});
        return r;
    };
    QStringList reasons;
    // Records each refusal as "row message" and checks that it is a denial; reasons is shared by
    // both uploads, so the second check sees only the second upload's refusals.
    const auto note = [&](int row, const ServerError &e) {
        EXPECT_TRUE(e.denied());
        reasons << QStringLiteral("%1 %2").arg(row).arg(e.message());
        return true;
    };
    // The site's own records go by COPY under the policies: a handful of statements, where 200
    // rows sent alone would take 600.
    const PgServer::Traffic before = site->traffic();
    // Rows 0..199 all name the clerk's own site, so all 200 must be accepted.
    EXPECT_EQ(site->applyDelta(rows(0, 200, -1), -1, note).accepted.size(), 200);
    // Fewer than 20 statements for 200 rows shows they went by COPY; sent alone at three
    // statements a row they would take 600.
    EXPECT_LT(site->traffic().statements - before.statements, 20u);
    EXPECT_TRUE(reasons.isEmpty()) << reasons.join(u'\n').toStdString();
    // One of them claiming another site: that one is refused, with its waybill named.
    const ApplyOutcome out = site->applyDelta(rows(200, 100, 277), -1, note);
    // The foreign row is refused alone; the other 99 of the 100 go in.
    EXPECT_EQ(out.accepted.size(), 99);
    ASSERT_EQ(reasons.size(), 1);
    EXPECT_TRUE(reasons[0].startsWith(QStringLiteral("77 本登录无权写入单号 610000000277 的记录。服务器拒绝：本登录没有这项权限")))
        << reasons[0].toStdString();
    // 200 from the first upload plus 99 from the second: the refused row left nothing behind on
    // the server.
    EXPECT_EQ(owner().open(QStringLiteral("select count(*) from TAB_BIG_GOODS where BILL_CODE like '6100000%'")).rows[0][0].toLongLong(),
              299);

    // The center corrects its own records and one of another center.
    ServerConnection &center = clerk("center");
    // The edit request sends the waybill, the fee and the three modifier columns, which carry the
    // clerk's own identity on each change.
    ApplyRequest edit;
    edit.table = QStringLiteral("TAB_BIG_GOODS");
    for (const char *name : {"BILL_CODE", "BIG_GOODS_FEE", "MODIFIER", "MODIFIER_CODE", "MODIFY_SITE"})
        edit.fields.append({QString::fromLatin1(name), FieldType::String, 30});
    edit.fields[1].type = FieldType::Float;
    // The old row holds only the waybill and the old fee, with the modifier columns null; the new
    // row sets the new fee and names the center clerk as modifier.
    const auto change = [](const char *bill, double oldFee, double newFee) {
        return DeltaRow{UpdateKind::Modify,
                        {QString::fromLatin1(bill), oldFee, QVariant(), QVariant(), QVariant()},
                        {QString::fromLatin1(bill), newFee, QStringLiteral("李振华"), QStringLiteral("0219102"),
                         QStringLiteral("上海分拨中心")}};
    };
    // Row 0 (…001) is sent from a site of the clerk's finance center, and row 2 (…002) is
    // dispatched to one; row 1 (…003) is sent from and dispatched to a site of the other center,
    // so only it falls outside the center clerk's records.
    edit.rows = {change("500000000001", 60, 66), change("500000000003", 70, 0), change("500000000002", 80, 88)};
    QStringList refused;
    const ApplyOutcome edited = center.applyDelta(edit, -1, [&](int row, const ServerError &e) {
        EXPECT_TRUE(e.denied()) << e.message().toStdString();
        refused << QStringLiteral("%1 %2").arg(row).arg(e.message());
        return true;
    });
    // Row 1 is refused, and rows 0 and 2 are taken in the order sent.
    EXPECT_EQ(edited.accepted, (QVector<int>{0, 2}));
    ASSERT_EQ(refused.size(), 1);
    // The refusal names row 1 and the waybill of the other center's record.
    EXPECT_TRUE(refused[0].startsWith(QStringLiteral("1 本登录无权修改单号 500000000003 的记录。"))) << refused[0].toStdString();
    // The server's audit of big-goods changes, read by the owner in the order the changes were
    // recorded; the refused edit must have left no row.
    const ResultSet audit = owner().open(QStringLiteral(
        "select BILL_CODE, LOGIN_NAME, EMPLOYEE_CODE, OPERATION, OLD_VALUES->>'big_goods_fee', NEW_VALUES->>'big_goods_fee' "
        "from KV_BIG_GOODS_AUDIT order by AUDIT_ID"));
    ASSERT_EQ(audit.rows.size(), 2);
    EXPECT_EQ(audit.rows[0][0].toString(), QStringLiteral("500000000001"));
    // LOGIN_NAME is the clerk's login as the server knows it, not the modifier name the
    // workstation sent in the row.
    EXPECT_EQ(audit.rows[0][1].toString(), server->clerkLogin(QStringLiteral("center")));
    EXPECT_EQ(audit.rows[0][2].toString(), QStringLiteral("0219102"));
    EXPECT_EQ(audit.rows[0][3].toString(), QStringLiteral("UPDATE"));
    // The old and new fees come out of the JSON columns as text, 60 and 66 for the first edit.
    EXPECT_EQ(audit.rows[0][4].toString(), QStringLiteral("60"));
    EXPECT_EQ(audit.rows[0][5].toString(), QStringLiteral("66"));
    EXPECT_EQ(audit.rows[1][0].toString(), QStringLiteral("500000000002"));
}

// A clerk's rights code: without the save flag the server takes none of its writes, without the
// delete flag none of its deletes, whatever a workstation's settings say.
TEST_F(ClerkRights, TheRightsCodeOnTheServerWithholdsSavesAndDeletes)
{
    // Adding the center clerk again with rights code "110" replaces its rights. By the results
    // below, the second flag allows saves and the third allows deletes.
    server->addClerk(QStringLiteral("center"),
                     {QStringLiteral("李振华"), QStringLiteral("0219102"), QStringLiteral("上海分拨中心"), QStringLiteral("110")});
    ServerConnection &center = clerk("center");
    // A withheld delete is not an error: the statement runs and changes no row.
    EXPECT_EQ(center.execute(QStringLiteral("delete from tab_big_goods where bill_code = '500000000001'")), 0);
    // With saves allowed, the update is taken, and it names the clerk in the modifier columns.
    EXPECT_EQ(center.execute(QStringLiteral("update tab_big_goods set weight = 91, modifier='李振华', modifier_code='0219102', "
                                            "modify_site='上海分拨中心' where bill_code = '500000000001'")),
              1);
    // The rights become "101" on the same connection used above, so the server must apply the new
    // code without a fresh login.
    server->addClerk(QStringLiteral("center"),
                     {QStringLiteral("李振华"), QStringLiteral("0219102"), QStringLiteral("上海分拨中心"), QStringLiteral("101")});
    // Saves are now withheld: the same kind of update changes no row.
    EXPECT_EQ(center.execute(QStringLiteral("update tab_big_goods set weight = 92, modifier='李振华', modifier_code='0219102', "
                                            "modify_site='上海分拨中心' where bill_code = '500000000001'")),
              0);
    // Deletes are now allowed: the record is removed.
    EXPECT_EQ(center.execute(QStringLiteral("delete from tab_big_goods where bill_code = '500000000001'")), 1);
    // Exactly two audit rows for the record, one for the update at 91 and one for the delete; the
    // two withheld statements left none.
    EXPECT_EQ(owner().open(QStringLiteral("select OPERATION from KV_BIG_GOODS_AUDIT where BILL_CODE = '500000000001' "
                                          "order by AUDIT_ID")).rows.size(),
              2); // the update and the delete, in the server's own record
}

// The identity the server gives a login does not follow anything a workstation sends: the
// clerk's row and its site's row decide, and a clerk cannot change either.
TEST_F(ClerkRights, TheServerSaysWhoALoginIsAndALoginWithoutAClerkRowIsNobody)
{
    // KV_SESSION_CLERK answers for the current login only, so each clerk sees exactly one row.
    // Column 2 is the site, 4 the finance center, 5 whether this is a center clerk.
    const ResultSet site = clerk("site").open(QStringLiteral(
        "select EMPLOYEE_NAME, EMPLOYEE_CODE, SITE_NAME, OWNER_SITE, FINANCE_CENTER, CENTER_CLERK, RIGHTS_CODE from KV_SESSION_CLERK"));
    ASSERT_EQ(site.rows.size(), 1);
    EXPECT_EQ(site.rows[0][2].toString(), QStringLiteral("上海浦东新区"));
    EXPECT_EQ(site.rows[0][4].toString(), QStringLiteral("上海财务中心"));
    // A clerk at a first-level site is not a center clerk.
    EXPECT_FALSE(site.rows[0][5].toBool());
    // The clerk at the transfer center is a center clerk.
    const ResultSet center = clerk("center").open(QStringLiteral("select CENTER_CLERK, FINANCE_CENTER from KV_SESSION_CLERK"));
    ASSERT_EQ(center.rows.size(), 1);
    EXPECT_TRUE(center.rows[0][0].toBool());

    // A second-level site belongs to its superior.
    server->addClerk(QStringLiteral("branch"), {QStringLiteral("周九"), QStringLiteral("0210111"), QStringLiteral("上海浦东新区张江")});
    // The branch clerk works at a second-level site whose superior is the first-level site, and
    // OWNER_SITE must give that superior.
    const ResultSet branch = clerk("branch").open(QStringLiteral("select OWNER_SITE from KV_SESSION_CLERK"));
    ASSERT_EQ(branch.rows.size(), 1);
    EXPECT_EQ(branch.rows[0][0].toString(), QStringLiteral("上海浦东新区"));

    // Removed, the login is gone with its row.
    owner().execute(QStringLiteral("select kv_drop_clerk(?)"), {server->clerkLogin(QStringLiteral("branch"))});
    EXPECT_TRUE(owner().open(QStringLiteral("select 1 from pg_roles where rolname = '%1'")
                                 .arg(server->clerkLogin(QStringLiteral("branch"))))
                    .rows.isEmpty());
    // The owner's own login, or a role that is no clerk, never becomes one.
    try {
        // The owner tries to make its own session login a clerk, which must be refused.
        owner().execute(QStringLiteral("select kv_add_clerk(session_user::text, 'x', '某', '1', '上海浦东新区')"));
        ADD_FAILURE() << "the owner was made a clerk";
    } catch (const ServerError &e) {
        // The refusal must say the role is not one of this database's operators.
        EXPECT_TRUE(e.message().contains(QStringLiteral("不是本库的操作员"))) << e.message().toStdString();
        // The password given in the call must not appear in the error text.
        EXPECT_FALSE(e.message().contains(QLatin1String("'x'")));
    }
}

// A clerk's commits write its marks under its own login, it finds its own mark when an answer was
// lost, and its housekeeping (every few hundred commits) clears its own old marks and no one else's.
TEST_F(ClerkRights, AClerksSaveMarksAreItsOwnToWriteFindAndClear)
{
    // The clerk's login as the server knows it; the marks are filed under this name.
    const QString login = server->clerkLogin(QStringLiteral("site"));
    // Two marks eight days old, one under the clerk's login and one under another login, so
    // clearing can be checked for both.
    owner().execute(QStringLiteral("insert into KV_SAVE_MARK (SAVE_ID, SAVED_AT, SAVED_BY) values "
                                   "('old-mark-of-the-clerk', localtimestamp - interval '8 days', ?), "
                                   "('old-mark-of-another', localtimestamp - interval '8 days', 'someone_else')"),
                    {login});
    ServerConnection &site = clerk("site");
    // 200 commits, each writing one mark; by the counts below, this is enough for the clerk's
    // housekeeping to run at least once.
    for (int i = 0; i < 200; ++i) {
        site.startTransaction();
        site.open(QStringLiteral("select 1 as one"));
        site.commit();
    }
    const ResultSet marks = owner().open(QStringLiteral(
        "select SAVED_BY, count(*), sum(case when SAVE_ID like 'old-mark%' then 1 else 0 end) from KV_SAVE_MARK "
        "group by SAVED_BY order by SAVED_BY"));
    // Grouped by login: the clerk's and someone_else, which holds the fixture's mark and the old
    // one.
    ASSERT_EQ(marks.rows.size(), 2);
    EXPECT_EQ(marks.rows[0][0].toString(), login);
    // Only the 200 new marks remain under the clerk, and none of them is an old one.
    EXPECT_EQ(marks.rows[0][1].toLongLong(), 200); // the new marks; the old one is cleared
    EXPECT_EQ(marks.rows[0][2].toLongLong(), 0);
    EXPECT_EQ(marks.rows[1][0].toString(), QStringLiteral("someone_else"));
    // The other login keeps both of its marks: the clerk's clearing reached only its own.
    EXPECT_EQ(marks.rows[1][1].toLongLong(), 2); // the fixture's and the old one: untouched

    // The clerk's most recent mark, as the owner sees it.
    const QString newest = owner().open(QStringLiteral("select SAVE_ID from KV_SAVE_MARK where SAVED_BY = '%1' "
                                                       "order by SAVED_AT desc limit 1").arg(login))
                               .rows[0][0].toString();
    // The clerk finds its own mark.
    EXPECT_TRUE(site.commitLanded(newest));
    // The clerk cannot find a mark written under another login.
    EXPECT_FALSE(site.commitLanded(QStringLiteral("mark-of-another-login")));
    // The center clerk cannot see the site clerk's mark either.
    EXPECT_FALSE(clerk("center").commitLanded(newest)) << "another login's mark is not its to see";
}
