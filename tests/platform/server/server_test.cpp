/*
 * Runs the server connection through its contract once per engine, with Sqlite and Postgres each
 * running every fixture test. Each test builds a fresh TestServer with the module's schema and
 * adds rows through the small helpers. It then sends Oracle-style text (optimizer hints, to_date,
 * nvl, rownum) through open or execute and compares the results. Most comparisons go through
 * columnValues, which sorts, so they do not depend on engine row order. Later tests cover typing
 * of values, transactions and savepoints, applyDelta with refusals, a file database and the
 * engine's memory allocator.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <iterator>

#include "server/ServerTransaction.h"
#include "server/SqliteServer.h"
#include "util/EngineMemory.h"
#include "support/FaultyServer.h"
#include "support/QtPrinters.h"
#include "support/TestServer.h"

using namespace kv;
using kvtest::Engine;

namespace {

// Source literals hold UTF-8 bytes, so they are decoded explicitly; this keeps the Chinese site,
// fee and courier names intact whether they are bound as values or spliced into SQL text.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// No zone is given, so the result is a local time; a text that does not fit the format gives an
// invalid QDateTime rather than throwing.
QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The values of one column as text, sorted; a null reads "<null>".
QStringList columnValues(const ResultSet &rs, const QString &name)
{
    // A missing column yields a one-element marker list instead of failing here, so the EXPECT_EQ
    // that follows shows which name was not found.
    const int c = indexOfField(rs.fields, name);
    if (c < 0)
        return {QStringLiteral("<no column %1>").arg(name)};
    QStringList out;
    for (const Row &r : rs.rows)
        out << (r[c].isValid() ? r[c].toString() : QStringLiteral("<null>"));
    // Engines give no row order without order by, so sorting makes the lists comparable.
    // Duplicates are kept, which is how one row per signature shows up as a repeated bill.
    std::sort(out.begin(), out.end());
    return out;
}

// One waybill row for addGoods. The defaults let most tests give only the bill and the send date.
// An invalid auditor binds null, which the nvl(BL_RECORD_AUDITOR,0)=0 conditions treat the same as
// 0.
struct Goods {
    const char *bill;
    const char *sendDate;
    QVariant auditor = {};
    const char *sendSite = "S1";
    const char *dispatchSite = "D1";
    const char *sendFinanceCenter = "FC1";
    const char *dispatchFinanceCenter = "FC2";
    // Rows added with this default weight can be matched by a change log carrying 40.5, as the
    // many-rows apply test does for X0005.
    double weight = 40.5;
};

// A server of each engine with the module's schema; tests add the rows they need.
struct ServerFixture : ::testing::TestWithParam<Engine> {
    // The fixture owns the TestServer; server points into it and is valid only between SetUp and
    // TearDown.
    std::unique_ptr<kvtest::TestServer> test;
    ServerConnection *server = nullptr;

    bool onPostgres() const { return GetParam() == Engine::Postgres; }

    void SetUp() override
    {
        KV_REQUIRE_ENGINE(GetParam());
        test = std::make_unique<kvtest::TestServer>(GetParam());
        server = &test->connection();
        // Each test gets its own server and schema, and counts such as count("TAB_SITE") being 0
        // rely on tables starting without the rows a test adds.
        test->installSchema();
    }
    void TearDown() override { test.reset(); }

    // DISPATCH_UNDERLING_SITE repeats the dispatch site and REGISTER_SITE the sending site.
    // PIECE_NUMBER is fixed at 1 and BIG_GOODS_FEE at 50. The bound values follow the placeholder
    // order exactly.
    void addGoods(const Goods &g)
    {
        server->execute(QStringLiteral(
                           "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, SEND_SITE, "
                           "DISPATCH_SITE, DISPATCH_UNDERLING_SITE, REGISTER_SITE, SEND_FINANCE_CENTER, "
                           "DISPATCH_FINANCE_CENTER, BIG_GOODS_FEE, BL_RECORD_AUDITOR) "
                           "values (?, ?, ?, 1, ?, ?, ?, ?, ?, ?, 50, ?)"),
                       {u(g.bill), at(g.sendDate), g.weight, u(g.sendSite), u(g.dispatchSite), u(g.dispatchSite),
                        u(g.sendSite), u(g.sendFinanceCenter), u(g.dispatchFinanceCenter), g.auditor});
    }

    // The courier column differs by table: the receive and dispatch scan tables keep the person in
    // DISPATCH_OR_SEND_MAN, the others in SCAN_MAN. A null courier pointer binds a null.
    void addScan(const char *table, const char *bill, const char *date, const char *site,
                 const char *courier = nullptr)
    {
        const QString t = QLatin1String(table);
        const bool courierScan = t == QLatin1String("TAB_SCAN_REC") || t == QLatin1String("TAB_SCAN_DISP");
        server->execute(QStringLiteral("insert into %1 (BILL_CODE, SCAN_DATE, SCAN_SITE, %2) values (?, ?, ?, ?)")
                           .arg(t, courierScan ? QLatin1String("DISPATCH_OR_SEND_MAN") : QLatin1String("SCAN_MAN")),
                       {u(bill), at(date), u(site), courier ? u(courier) : QVariant()});
    }

    // Every signature gets the same sign date; calling twice for one bill gives two TAB_SIGN rows,
    // since that table has no primary key.
    void addSign(const char *bill, const char *recordSite)
    {
        server->execute(QStringLiteral("insert into TAB_SIGN (BILL_CODE, SIGN_DATE, RECORD_SITE) values (?, ?, ?)"),
                       {u(bill), at("2024-03-04 10:00:00"), u(recordSite)});
    }

    // Books a fee for a bill at a site; the queries below only count rows whose type is 大货费.
    void addBalance(const char *bill, const char *site, const char *type)
    {
        server->execute(QStringLiteral("insert into TAB_BALANCE_DETAIL (BILL_CODE, SITE_NAME, BALANCE_TYPE) "
                                      "values (?, ?, ?)"),
                       {u(bill), u(site), u(type)});
    }

    // Reads the single row count(*) returns as a number.
    qlonglong count(const char *table)
    {
        return server->open(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).rows[0][0].toLongLong();
    }
};

// Builds the " and column between to_date(...) and to_date(...)" fragment the queries append; both
// bounds are inclusive. The double spaces match the hand-written detail query, so the composed
// texts have the same shape.
QString dateRange(const char *column, const char *from, const char *to)
{
    return QStringLiteral(" and  %1 ").arg(QLatin1String(column)) + QStringLiteral(" between to_date('")
           + QLatin1String(from) + QStringLiteral("','yyyy-mm-dd hh24:mi:ss')") + QStringLiteral(" and to_date('")
           + QLatin1String(to) + QStringLiteral("','yyyy-mm-dd hh24:mi:ss')");
}

} // namespace

// B1's latest receive scan and latest dispatch scan must win over earlier ones. B2 has no scans,
// so its subquery gives null.
TEST_P(ServerFixture, CourierColumnsNameTheCourierOfTheLatestScan)
{
    addGoods({"B1", "2024-03-01 10:00:00"});
    addGoods({"B2", "2024-03-01 11:00:00"});
    addScan("TAB_SCAN_REC", "B1", "2024-02-28 09:00:00", "S1", "老赵");
    addScan("TAB_SCAN_REC", "B1", "2024-02-29 09:00:00", "S1", "张三");
    addScan("TAB_SCAN_DISP", "B1", "2024-03-02 08:00:00", "D1", "老钱");
    addScan("TAB_SCAN_DISP", "B1", "2024-03-03 08:00:00", "D1", "李四");
    addScan("TAB_SCAN_DISP", "B1", "2024-03-03 08:00:00", "D1", "王五"); // same latest time

    // The correlated max(scan_date) subquery picks the latest receive scan per bill. No rownum is
    // needed here, because B1 has only one scan at its latest time.
    const QString sending =
        u(" Select  /*+index(a,TAB_BIG_GOODS_I)*/a.*,  (select /*+index(b,TAB_SCAN_REC_I)*/ b.dispatch_or_send_man  from TAB_SCAN_REC b   where b.bill_code = a.bill_code  and b.scan_date = (select /*+index(b,TAB_SCAN_REC_I)*/ max(c.scan_date)  from TAB_SCAN_REC c where c.bill_code = a.bill_code)) as dispatch_or_send_man  from TAB_BIG_GOODS a where 1=1")
        + dateRange("a.SEND_DATE", "2024-03-01 00:00:00", "2024-03-01 23:59:59") + QStringLiteral(" and SEND_SITE='S1'");
    const ResultSet sent = server->open(sending);
    EXPECT_EQ(columnValues(sent, QStringLiteral("BILL_CODE")), (QStringList{"B1", "B2"}));
    // The null marker sorts first because '<' lies below every CJK code point.
    EXPECT_EQ(columnValues(sent, QStringLiteral("dispatch_or_send_man")), (QStringList{"<null>", u("张三")}));

    // Two dispatch scans share the latest time, so rownum=1 is what keeps the scalar subquery to
    // one row.
    const QString dispatching =
        u(" Select /*+index(a,TAB_BIG_GOODS_I)*/a.*,  (select /*+index(b,TAB_SCAN_DISP_I)*/ b.dispatch_or_send_man  from tab_scan_disp b   where b.bill_code = a.bill_code  and b.scan_date = (select /*+index(b,TAB_SCAN_DISP_I)*/ max(c.scan_date)  from tab_scan_disp c where c.bill_code = a.bill_code) and rownum=1) as dispatch_or_send_man  from TAB_BIG_GOODS a where 1=1 ")
        + dateRange("a.SEND_DATE", "2024-03-01 00:00:00", "2024-03-01 23:59:59") + QStringLiteral(" and a.DISPATCH_SITE='D1'");
    const ResultSet dispatched = server->open(dispatching);
    ASSERT_EQ(dispatched.rows.size(), 2);
    const QStringList couriers = columnValues(dispatched, QStringLiteral("dispatch_or_send_man"));
    EXPECT_EQ(couriers[0], QStringLiteral("<null>"));
    // Which of the two tied rows rownum keeps is not fixed, so either courier passes.
    EXPECT_TRUE(couriers[1] == u("李四") || couriers[1] == u("王五")) << couriers[1].toStdString();
    // The scalar subquery column must be typed as text even though it is an expression.
    EXPECT_EQ(dispatched.fields.last().type, FieldType::String);
}

TEST_P(ServerFixture, WindowQueriesSelectTheRecordsTheirConditionsName)
{
    // Sending dates around the day 2024-03-01; two finance centers; posted and signed states.
    addGoods({"G1", "2024-03-01 00:00:00"});
    // G2 sits on the last second of the day, testing the inclusive upper bound. Its auditor 0 must
    // count as not posted, like null.
    addGoods({"G2", "2024-03-01 23:59:59", 0});
    // G3 is one second before the range and never appears in any result.
    addGoods({"G3", "2024-02-29 23:59:59"});
    // G4 is one second after the range.
    addGoods({"G4", "2024-03-02 00:00:00"});
    // G5 has other sites and finance centers, so only the FC4 case and the unfiltered per-site
    // queries pick it up.
    addGoods({"G5", "2024-03-01 12:00:00", {}, "S2", "D2", "FC3", "FC4"});
    // G6 has auditor 1 (posted), so every nvl(...,0)=0 condition drops it.
    addGoods({"G6", "2024-03-01 13:00:00", 1});
    // G7 is never signed, so the exists-on-TAB_SIGN batch drops it, while the left join keeps it
    // once.
    addGoods({"G7", "2024-03-01 14:00:00"});
    for (const char *bill : {"G1", "G2", "G3", "G4", "G5", "G6"})
        addSign(bill, "D1");
    // A second signature for G2 doubles its row in the batchSigns join.
    addSign("G2", "D1a");
    // G1's fee is booked at its sending site, so it drops out of the sending-site "not booked"
    // case only.
    addBalance("G1", "S1", "大货费");
    // G7's fee is booked at its dispatch site D1, so it drops out of the dispatch-site case only.
    addBalance("G7", "D1", "大货费");
    addBalance("G7", "S1", "运费"); // another kind of fee does not count
    addScan("TAB_SCAN_DISP", "G1", "2024-03-05 10:00:00", "D1", "甲");
    addScan("TAB_SCAN_DISP", "G6", "2024-03-05 11:00:00", "D1", "乙");    // posted
    // NOREC has no goods row; the join's "b.bill_code is not null" must drop it.
    addScan("TAB_SCAN_DISP", "NOREC", "2024-03-05 11:00:00", "D1", "丙"); // no record
    // G2's only dispatch scan is at D9, so the scan_site='D1' filters drop it.
    addScan("TAB_SCAN_DISP", "G2", "2024-03-05 12:00:00", "D9", "丁");    // another site
    addScan("TAB_SCAN_DISP", "G7", "2024-03-05 09:00:00", "D1", "戊");
    addScan("TAB_SCAN_DISP", "G7", "2024-03-05 16:00:00", "D1", "戊");
    // This scan falls after the scan-date range of dispByDate, so G7 appears twice there, not
    // three times.
    addScan("TAB_SCAN_DISP", "G7", "2024-03-06 00:00:00", "D1", "戊"); // after the range

    const QString day = dateRange("a.SEND_DATE", "2024-03-01 00:00:00", "2024-03-01 23:59:59");
    const QString centerQuery = u(" Select /*+index(a,TAB_BIG_GOODS_I)*/a.* from TAB_BIG_GOODS a where 1=1") + day;
    const QString notBooked = u(" and (not exists (select /*+index(t,TAB_BALANCE_DETAIL_I)*/ 1 from tab_balance_detail t ");
    const QString detail = u(" Select /*+index(a,TAB_BIG_GOODS_I)*/ a.* from TAB_BIG_GOODS a  where 1 = 1  and  a.SEND_DATE  between to_date('2024-03-01 00:00:00','yyyy-mm-dd hh24:mi:ss') and to_date('2024-03-01 23:59:59','yyyy-mm-dd hh24:mi:ss')");
    const QString sendTotals = u(" Select /*+index(a,TAB_BIG_GOODS_I)*/  a.send_site,count(a.bill_code)as ps,sum(a.weight)as weight,sum(a.piece_number)as piece_number,  sum(a.dispatch_fee)as dispatch_fee,sum(a.big_goods_fee)as big_goods_fee,  sum(a.send_poundage)as send_poundage,sum(a.dispatch_poundage)as dispatch_poundage,  sum(a.center_accept_fee)as center_accept_fee  from TAB_BIG_GOODS a  where 1 = 1  and  a.SEND_DATE  between to_date('2024-03-01 00:00:00','yyyy-mm-dd hh24:mi:ss') and to_date('2024-03-01 23:59:59','yyyy-mm-dd hh24:mi:ss')");
    const QString dispIn = u(" select a.SCAN_DATE,a.dispatch_or_send_man,b.* from (select /*+index(a,TAB_SCAN_DISP_I)*/ a.* from tab_scan_disp a  where a.bill_code in ('G1','G2','G6','NOREC') and a.scan_site = 'D1') a  left join (Select /*+index(a,TAB_BIG_GOODS_P)*/ b.* from TAB_BIG_GOODS b  where 1 = 1  and b.bill_code in ('G1','G2','G6','NOREC') and nvl(b.BL_RECORD_AUDITOR, 0) = 0) b on a.bill_code =b.bill_code  where b.bill_code is not null ");
    const QString dispByDate = u(" select /*+index(a,TAB_SCAN_DISP_I3)*/a.SCAN_DATE,a.dispatch_or_send_man,b.* from tab_scan_disp a  left join TAB_BIG_GOODS b on a.bill_code=b.bill_code where a.scan_date between  to_date('2024-03-05 00:00:00','yyyy-mm-dd hh24:mi:ss') and  to_date('2024-03-05 23:59:59','yyyy-mm-dd hh24:mi:ss') and a.scan_site='D1' and b.bill_code is not null and nvl(b.BL_RECORD_AUDITOR, 0) = 0 order by b.send_site,b.BILL_CODE ");
    const QString batch = u(" Select /*+index(a,TAB_BIG_GOODS_I)*/a.* from TAB_BIG_GOODS a where 1=1") + day
                          + u(" and exists (select /*+index(b,TAB_SIGN_I1)*/ 1 from TAB_SIGN b where a.bill_code=b.bill_code) and nvl(BL_RECORD_AUDITOR,0)=0")
                          + u(" and (a.send_finance_center='FC1' or a.dispatch_finance_center='FC1')");
    const QString batchSigns = u(" Select /*+index(a,TAB_BIG_GOODS_I)*/a.*,b.RECORD_SITE as SRECORD_SITE from TAB_BIG_GOODS a  left join TAB_SIGN b on a.bill_code=b.bill_code where 1=1") + day + u(" and nvl(BL_RECORD_AUDITOR,0)=0");

    // Each case names its intent, the query, the column to read and the sorted values expected.
    struct Case {
        const char *what;
        QString sql;
        const char *column;
        QStringList expected;
    } cases[] = {
        {"day bounds are inclusive; either finance center side matches", centerQuery + u(" and (a.send_finance_center='FC2' or a.dispatch_finance_center='FC2')"),
         "BILL_CODE", {"G1", "G2", "G6", "G7"}},
        {"dispatch finance center alone", centerQuery + u(" and (a.send_finance_center='FC4' or a.dispatch_finance_center='FC4')"), "BILL_CODE", {"G5"}},
        {"signed-for lookup", u("select /*+index(t,TAB_SIGN_I)*/ t.RECORD_SITE from tab_sign t where  t.bill_code='G2'"), "RECORD_SITE", {"D1", "D1a"}},
        {"signed, not posted, own finance center", batch, "BILL_CODE", {"G1", "G2"}},
        {"not posted, one row per signature", batchSigns, "BILL_CODE", {"G1", "G2", "G2", "G5", "G7"}},
        {"fee not booked for the sending site", detail + u(" and a.send_site='S1'") + notBooked + u(" where t.bill_code = a.bill_code and t.site_name = a.send_site ") + u("  and t.balance_type = '大货费')) ") + u("order by a.SEND_DATE,a.BILL_CODE "),
         "BILL_CODE", {"G2", "G6", "G7"}},
        {"fee not booked for the dispatch site", detail + u(" and a.dispatch_site='D1'") + notBooked + u(" where t.bill_code = a.bill_code and t.site_name = a.dispatch_site ") + u("  and t.balance_type = '大货费')) ") + u("order by a.SEND_DATE,a.BILL_CODE "),
         "BILL_CODE", {"G1", "G2", "G6"}},
        {"waybills not booked, counted per sending site", sendTotals + notBooked + u(" where t.bill_code = a.bill_code and t.site_name = a.send_site ") + u(" and t.balance_type = '大货费'))") + u(" group by a.send_site order by a.send_site "),
         "ps", {"1", "3"}},
        {"dispatch scans by waybill at the login site, not posted", dispIn, "BILL_CODE", {"G1"}},
        {"dispatch scans in the range at the scan site, once per scan", dispByDate, "BILL_CODE", {"G1", "G7", "G7"}},
    };
    // Traced: FC2 gives G1, G2, G6, G7. The batch keeps the signed, unposted FC1 bills G1 and G2.
    // The sending-site totals give S1=3 (G2, G6, G7) and S2=1 (G5). dispIn keeps only G1 (G6
    // posted, G2 at D9, NOREC without goods).
    for (const Case &c : cases) {
        // Names the failing case in the gtest output.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(columnValues(server->open(c.sql), QLatin1String(c.column)), c.expected);
    }
}

TEST_P(ServerFixture, TableColumnsComeWithTheirTypesAndWidths)
{
    // The 1=2 condition returns no rows, but the fields must still be described.
    const ResultSet rs = server->open(QStringLiteral("select * from TAB_BIG_GOODS t where 1=2"));
    EXPECT_TRUE(rs.rows.isEmpty());
    QStringList names;
    for (const FieldDef &f : rs.fields)
        names << f.name;
    // The lower-case table name must still find the columns, in the same order the select reports
    // them.
    EXPECT_EQ(names, server->tableColumns(QStringLiteral("tab_big_goods")));
    EXPECT_EQ(names.size(), 26);

    // For a String, size is the declared width; other types report 0. Only BILL_CODE and SEND_DATE
    // are required.
    struct Expect {
        const char *name;
        FieldType type;
        int size;
        bool required;
    } expected[] = {
        {"BILL_CODE", FieldType::String, 20, true},         {"SEND_DATE", FieldType::DateTime, 0, true},
        {"WEIGHT", FieldType::Float, 0, false},             {"PIECE_NUMBER", FieldType::Integer, 0, false},
        {"ACCEPT_ADDRESS", FieldType::String, 100, false},  {"DISPATCH_UNDERLING_SITE", FieldType::String, 30, false},
        {"BIG_GOODS_FEE", FieldType::Float, 0, false},      {"SAVE_DATE", FieldType::DateTime, 0, false},
        {"BILL_CODE_SUB", FieldType::Memo, 0, false},       {"BL_RECORD_AUDITOR", FieldType::Integer, 0, false},
        {"BIG_GOODS_TYPE", FieldType::String, 10, false},   {"MODIFY_SITE", FieldType::String, 30, false},
    };
    for (const Expect &e : expected) {
        const int i = indexOfField(rs.fields, QLatin1String(e.name));
        ASSERT_GE(i, 0) << e.name;
        EXPECT_EQ(rs.fields[i].type, e.type) << e.name;
        EXPECT_EQ(rs.fields[i].size, e.size) << e.name;
        EXPECT_EQ(rs.fields[i].required, e.required) << e.name;
    }
    EXPECT_EQ(server->open(QStringLiteral("select * from tab_modify where 1=0")).fields.size(), 9);
    // A mixed-case table name must find the key as well.
    EXPECT_EQ(server->primaryKey(QStringLiteral("Tab_Big_Goods")), QStringList{QStringLiteral("BILL_CODE")});
    // TAB_SIGN has no primary key, so the list is empty rather than an error.
    EXPECT_TRUE(server->primaryKey(QStringLiteral("tab_sign")).isEmpty());
    // An unknown table throws instead of returning no columns.
    EXPECT_THROW(server->tableColumns(QStringLiteral("TAB_NOT_THERE")), ServerError);
}

TEST_P(ServerFixture, ValuesComeBackInTheFormsOfTheirFieldTypes)
{
    // The 700 ms must be dropped. true must read back as the integer 1. An empty QString bound to
    // the number column SEND_POUNDAGE must read back as null.
    server->execute(QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, "
                                  "BILL_CODE_SUB, BL_RECORD_AUDITOR, REMARK, SEND_POUNDAGE) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                   {QStringLiteral("V1"), QDateTime(QDate(2024, 3, 1), QTime(10, 15, 59, 700)), 80.5, 3,
                    QStringLiteral(";A1;A2;"), true, QVariant(), QString()});
    // A UTC time must come back converted to local time, and an integer bound to the Float column
    // WEIGHT must come back as a double.
    server->execute(QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT) values (?, ?, ?)"),
                   {QStringLiteral("V2"), QDateTime(QDate(2024, 3, 2), QTime(8, 0), Qt::UTC), qlonglong(31)});

    const ResultSet rs = server->open(QStringLiteral(
        "select BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, BILL_CODE_SUB, BL_RECORD_AUDITOR, REMARK, SEND_POUNDAGE "
        "from TAB_BIG_GOODS order by BILL_CODE"));
    ASSERT_EQ(rs.rows.size(), 2);
    const Row &v1 = rs.rows[0];
    // The milliseconds are cut off, not rounded: :59.700 reads back as :59.
    EXPECT_EQ(v1[1], QVariant(at("2024-03-01 10:15:59"))); // seconds are the finest unit stored
    EXPECT_EQ(v1[1].toDateTime().timeSpec(), Qt::LocalTime);
    EXPECT_EQ(v1[2], QVariant(80.5));
    EXPECT_EQ(v1[3], QVariant(qlonglong(3)));
    EXPECT_EQ(v1[4], QVariant(QStringLiteral(";A1;A2;")));
    EXPECT_EQ(v1[5], QVariant(qlonglong(1)));
    EXPECT_FALSE(v1[6].isValid());
    EXPECT_FALSE(v1[7].isValid()); // an empty text in a number column is no value
    const Row &v2 = rs.rows[1];
    EXPECT_EQ(v2[1].toDateTime(), QDateTime(QDate(2024, 3, 2), QTime(8, 0), Qt::UTC).toLocalTime());
    EXPECT_EQ(v2[2], QVariant(31.0));

    const ResultSet expr = server->open(QStringLiteral(
        "select count(*) as n, sum(WEIGHT) as w, max(SEND_DATE) as last_date, max(BILL_CODE) as last_bill, "
        "nvl(min(BL_RECORD_AUDITOR), 0) as audited, to_date('2024-03-01', 'yyyy-mm-dd') as day, "
        "nvl(max(SEND_POUNDAGE), -1.5) as poundage from TAB_BIG_GOODS"));
    // Expression columns get types from what they compute: count is Integer, sum is Float, max
    // keeps its column's type, and nvl keeps the type of the wrapped aggregate.
    const FieldType types[] = {FieldType::Integer, FieldType::Float, FieldType::DateTime, FieldType::String,
                               FieldType::Integer, FieldType::DateTime, FieldType::Float};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(expr.fields[i].type, types[i]) << expr.fields[i].name.toStdString();
    EXPECT_EQ(expr.rows[0][0], QVariant(qlonglong(2)));
    // 80.5 plus 31.0, the integer stored as a float.
    EXPECT_EQ(expr.rows[0][1], QVariant(111.5));
    EXPECT_EQ(expr.rows[0][2].toDateTime(), QDateTime(QDate(2024, 3, 2), QTime(8, 0), Qt::UTC).toLocalTime());
    EXPECT_EQ(expr.rows[0][3], QVariant(QStringLiteral("V2")));
    // V2's null auditor is skipped by min, leaving V1's 1, so nvl does not apply.
    EXPECT_EQ(expr.rows[0][4], QVariant(qlonglong(1)));
    EXPECT_EQ(expr.rows[0][5], QVariant(at("2024-03-01 00:00:00")));
    // Both SEND_POUNDAGE values are null, so max is null and nvl supplies -1.5.
    EXPECT_EQ(expr.rows[0][6], QVariant(-1.5)); // the empty text sent for a number is no value

    // Oracle keeps no empty text: nvl replaces it, and it reads back as no value.
    server->execute(QStringLiteral("update TAB_BIG_GOODS set REMARK = ? where BILL_CODE = 'V2'"), {QString()});
    // nvl returning 'empty' shows the engine stored a null, not an empty text.
    const ResultSet empty = server->open(QStringLiteral(
        "select nvl(REMARK, 'empty') as oracle_empty, REMARK from TAB_BIG_GOODS where BILL_CODE = 'V2'"));
    ASSERT_EQ(empty.rows.size(), 1);
    EXPECT_EQ(empty.rows[0][0], QVariant(QStringLiteral("empty")));
    EXPECT_FALSE(empty.rows[0][1].isValid());
}

TEST_P(ServerFixture, ColumnsTakenThroughASubquerysAliasAreNamedAfterTheColumn)
{
    addGoods({"N1", "2024-03-01 09:00:00"});
    addScan("TAB_SCAN_DISP", "N1", "2024-03-02 09:00:00", "D1", "C1");
    // The left join keeps the engine from flattening the subqueries.
    const ResultSet rs = server->open(QStringLiteral(
        "select a.SCAN_DATE, a.dispatch_or_send_man, b.* from (select a.* from tab_scan_disp a) a "
        "left join (select b.* from TAB_BIG_GOODS b) b on a.bill_code = b.bill_code"));
    ASSERT_EQ(rs.rows.size(), 1);
    // The subquery's alias a must not leak into the field name.
    EXPECT_EQ(rs.fields[0].name, QStringLiteral("SCAN_DATE"));
    EXPECT_EQ(rs.fields[0].type, FieldType::DateTime);
    // Field names are looked up without regard to case; engines differ in the case they report.
    EXPECT_EQ(rs.fields[1].name.toUpper(), QStringLiteral("DISPATCH_OR_SEND_MAN"));
    // The b.* columns follow the two named ones, starting with BILL_CODE.
    EXPECT_EQ(rs.fields[2].name, QStringLiteral("BILL_CODE"));
    EXPECT_EQ(columnValues(rs, QStringLiteral("DISPATCH_OR_SEND_MAN")), QStringList{QStringLiteral("C1")});
}

TEST_P(ServerFixture, ARefusedStatementLeavesTheTransactionUsable)
{
    // R1 and its signature are committed before the transaction, so the duplicate below collides
    // with stored data.
    addGoods({"R1", "2024-03-01 10:00:00"});
    addSign("R1", "D1");
    server->startTransaction();
    addGoods({"R2", "2024-03-01 10:00:00"});
    try {
        // R1 is the primary key, so this insert must be refused, and the refusal must name
        // BILL_CODE.
        addGoods({"R1", "2024-03-01 11:00:00"});
        ADD_FAILURE() << "a second R1 was accepted";
    } catch (const ServerError &e) {
        EXPECT_TRUE(e.refused());
        EXPECT_TRUE(e.message().contains(QLatin1String("BILL_CODE"), Qt::CaseInsensitive)) << e.what();
    }
    // The refusal must not end the transaction: R2 is still pending and R3 joins it, giving R1, R2
    // and R3 after commit.
    EXPECT_TRUE(server->inTransaction());
    addGoods({"R3", "2024-03-01 10:00:00"});
    server->commit();
    EXPECT_FALSE(server->inTransaction());
    EXPECT_EQ(count("TAB_BIG_GOODS"), 3);

    // Failures name the engine's reason; the connection goes on serving.
    const QString failing[] = {
        QStringLiteral("select * from TAB_NOT_THERE"),
        QStringLiteral("select to_date('2024-02-30', 'yyyy-mm-dd') from TAB_BIG_GOODS"),
        QStringLiteral("select BILL_CODE from TAB_BIG_GOODS where BILL_CODE = ?"),
        QStringLiteral("insert into TAB_SITE (SITE_CODE, SITE_NAME) values ('1', 'a'); delete from TAB_SITE"),
        QStringLiteral("delete from TAB_SIGN"),
    };
    // The list holds an unknown table, an impossible date, a placeholder with no value, two
    // statements in one text, and a delete through open. Each must fail with kind Failed and a
    // non-empty message.
    for (const QString &sql : failing) {
        try {
            server->open(sql);
            ADD_FAILURE() << "opened: " << sql.toStdString();
        } catch (const ServerError &e) {
            EXPECT_EQ(e.kind(), ServerError::Kind::Failed) << sql.toStdString();
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
    // Neither the two-statement text nor the delete may have changed anything.
    EXPECT_EQ(count("TAB_SITE"), 0);
    EXPECT_EQ(count("TAB_SIGN"), 1);
    // One placeholder with no values must throw.
    EXPECT_THROW(server->execute(QStringLiteral("update TAB_SIGN set SIGN_MAN = ?"), {}), ServerError);
    EXPECT_EQ(count("TAB_BIG_GOODS"), 3);
}

TEST_P(ServerFixture, RollingBackToASavepointUndoesOnlyTheWorkAfterIt)
{
    server->startTransaction();
    // Transactions do not nest: a second start throws.
    EXPECT_THROW(server->startTransaction(), ServerError);
    addGoods({"P1", "2024-03-01 10:00:00"});
    server->savepoint(QStringLiteral("kv_apply"));
    addGoods({"P2", "2024-03-01 10:00:00"});
    // Undoes P2 only. The release afterwards must leave the transaction open, so P3 joins P1.
    server->rollbackToSavepoint(QStringLiteral("kv_apply"));
    server->releaseSavepoint(QStringLiteral("kv_apply"));
    EXPECT_TRUE(server->inTransaction());
    addGoods({"P3", "2024-03-01 10:00:00"});
    server->commit();
    EXPECT_EQ(columnValues(server->open(QStringLiteral("select BILL_CODE from TAB_BIG_GOODS")), QStringLiteral("BILL_CODE")),
              (QStringList{"P1", "P3"}));

    server->startTransaction();
    addGoods({"P4", "2024-03-01 10:00:00"});
    server->rollback();
    // A rollback with no transaction open must not throw.
    server->rollback(); // nothing left to roll back
    // P1 and P3 stay, and P4 is gone.
    EXPECT_EQ(count("TAB_BIG_GOODS"), 2);
}

// Totals by site come in the order the clerks read sites (pinyin), and only identical names
// are one group.
TEST_P(ServerFixture, ListsOrderedBySiteComeInPinyinOrder)
{
    // The repeated name must form one group with count 2; the other names are single groups.
    const char *sites[] = {"上海浦东网点", "临海网点", "北京朝阳网点", "安庆网点", "上海浦东网点"};
    int n = 0;
    for (const char *site : sites) {
        // g.bill points into bill, which lives until the end of the iteration; addGoods decodes it
        // before then.
        Goods g{nullptr, "2024-03-01 08:00:00"};
        const QByteArray bill = QByteArray("P") + QByteArray::number(++n);
        g.bill = bill.constData();
        g.sendSite = site;
        addGoods(g);
    }
    QStringList order;
    const ResultSet rs = server->open(
        QStringLiteral("select a.send_site, count(*) from TAB_BIG_GOODS a group by a.send_site order by a.send_site "));
    for (const Row &r : rs.rows)
        order << r[0].toString() + QLatin1Char('/') + QString::number(r[1].toLongLong());
    // an(安) bei(北) lin(临) shang(上)
    EXPECT_EQ(order, (QStringList{QStringLiteral("安庆网点/1"), QStringLiteral("北京朝阳网点/1"),
                                  QStringLiteral("临海网点/1"), QStringLiteral("上海浦东网点/2")}));
}

TEST_P(ServerFixture, ApostrophesAndDialectWordsInsideLiteralsAreStoredAsWritten)
{
    const QString remark = QStringLiteral("O'Neil said rownum=1 /*+index(a,X)*/ nvl(");
    QString literal = remark;
    // Apostrophes are doubled so the literal closes only where intended. Words such as rownum,
    // nvl( and a hint inside the literal must be stored unchanged.
    literal.replace(QLatin1String("'"), QLatin1String("''"));
    server->execute(QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, REMARK) values ('Q1', '2024-03-01 00:00:00', '%1')").arg(literal));
    server->execute(QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, REMARK) values ('Q2', '2024-03-01 00:00:00', 'x')"));
    // rownum here, outside the literal, must still limit the result.
    const ResultSet rs = server->open(QStringLiteral("select REMARK from TAB_BIG_GOODS where REMARK = '%1' and rownum = 1").arg(literal));
    ASSERT_EQ(rs.rows.size(), 1);
    EXPECT_EQ(rs.rows[0][0].toString(), remark);
    // Two rows exist, so rownum <= 1 must cut them to one.
    EXPECT_EQ(server->open(QStringLiteral("select BILL_CODE from TAB_BIG_GOODS where rownum <= 1")).rows.size(), 1);
}

TEST_P(ServerFixture, BoundTextsAndDatesArriveAsTheirLiteralsWouldInEveryRowOfARun)
{
    // One statement text run row after row, as an apply does: each row's texts (one, two, three
    // and four bytes per character, a character beyond the basic plane among them) and dates
    // are stored exactly as the same values written as literals.
    const QString texts[] = {QStringLiteral("plain"), u("Grüße ©"), u("上海分拨中心"), u("件😀箱 x"), QString()};
    const QDateTime dates[] = {at("2024-03-01 09:05:07"), at("1999-12-31 23:59:59")};
    const QString insert = QStringLiteral(
        "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, REMARK, ACCEPT_ADDRESS, REGISTER_DATE, SEND_SITE) "
        "values (?, ?, ?, ?, ?, ?)");
    // The rotation puts each text in each column once across the five rows. For example, row 3
    // gets REMARK 件😀箱 x, ACCEPT_ADDRESS plain, SEND_SITE Grüße ©, and dates[1] and dates[0].
    for (int i = 0; i < 5; ++i)
        server->execute(insert, {QStringLiteral("U%1").arg(i), dates[i % 2], texts[i], texts[(i + 2) % 5],
                                 dates[(i + 1) % 2], texts[(i + 3) % 5]});
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // The row is found through literals only, so a bound value that arrived altered finds no
        // row.
        QString where = QStringLiteral("BILL_CODE = 'U%1' and SEND_DATE = '%2' and REGISTER_DATE = '%3'")
                            .arg(i)
                            .arg(dates[i % 2].toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                                 dates[(i + 1) % 2].toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        // Appends one column's literal condition to where; the empty text accepts null or empty.
        const auto same = [&where](const char *column, const QString &text) {
            const QString c = QLatin1String(column);
            // An empty text reads back as no value, whichever way the engine keeps it.
            where += text.isEmpty() ? QStringLiteral(" and (%1 is null or %1 = '')").arg(c)
                                    : QStringLiteral(" and %1 = '%2'").arg(c, text);
        };
        same("REMARK", texts[i]);
        same("ACCEPT_ADDRESS", texts[(i + 2) % 5]);
        same("SEND_SITE", texts[(i + 3) % 5]);
        const ResultSet rs = server->open(QStringLiteral("select REMARK from TAB_BIG_GOODS where ") + where);
        ASSERT_EQ(rs.rows.size(), 1) << where.toStdString();
        // For the empty text, a null REMARK reads back as an empty QString and still compares
        // equal.
        EXPECT_EQ(rs.rows[0][0].toString(), texts[i]);
    }
}

TEST_P(ServerFixture, BoundFractionsArriveExactlyThroughAStatementAndAnAppliedChange)
{
    // Fractions whose exact forms need more digits than a short rounding keeps, and a tiny one.
    const double values[] = {12345.67, 0.1 + 0.2, 1e-7, 123456789.123};
    // The rotation of values into next below relies on this count.
    constexpr int n = int(std::size(values));
    const auto weightOf = [this](const QString &bill) {
        return server->open(QStringLiteral("select WEIGHT from TAB_BIG_GOODS where BILL_CODE = '%1'").arg(bill))
            .rows.value(0)
            .value(0)
            .toDouble();
    };
    const FieldDefs fields{{QStringLiteral("BILL_CODE"), FieldType::String, 20},
                           {QStringLiteral("SEND_DATE"), FieldType::DateTime},
                           {QStringLiteral("WEIGHT"), FieldType::Float}};
    for (int i = 0; i < n; ++i) {
        // next is the following array entry, wrapping at the end, so every row is changed to a
        // value that also needs exact binding.
        const double value = values[i], next = values[(i + 1) % n];
        SCOPED_TRACE(QString::number(value, 'g', 17).toStdString());

        const QString bound = QStringLiteral("F%1").arg(i);
        server->execute(QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT) values (?, ?, ?)"),
                        {bound, at("2024-03-01 10:00:00"), value});
        // The bound double must come back bit for bit.
        EXPECT_EQ(weightOf(bound), value);

        // A row a literal wrote, changed by a change log of that row alone: the value it was read
        // with must find it, and the new one arrive as it is.
        const QString changed = QStringLiteral("M%1").arg(i);
        // 17 significant digits write the double exactly, so the literal row holds the same value
        // as the bound one.
        server->execute(QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT) "
                                       "values ('%1', '2024-03-01 10:00:00', %2)")
                            .arg(changed, QString::number(value, 'g', 17)));
        ASSERT_EQ(weightOf(changed), value);
        ApplyRequest request;
        request.table = QStringLiteral("TAB_BIG_GOODS");
        request.fields = fields;
        // The before row must carry the stored values so the change finds the row.
        const Row before{changed, at("2024-03-01 10:00:00"), value};
        Row after = before;
        after[2] = next;
        request.rows.append({UpdateKind::Modify, before, after});
        // The maximum of 0 tolerates no refusal; the single row must be accepted as index 0.
        const ApplyOutcome out = server->applyDelta(request, 0, {});
        EXPECT_EQ(out.accepted, QVector<int>{0});
        EXPECT_EQ(weightOf(changed), next);
    }
}

TEST_P(ServerFixture, StatementsBeyondThoseKeptPreparedStillRun)
{
    // More distinct texts than the connection keeps prepared, then the first ones again.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 300; ++i) {
            // i makes 300 different statement texts per round. The second round repeats those
            // texts with new codes, so no primary key collides.
            const QString code = QStringLiteral("%1-%2").arg(round).arg(i);
            server->execute(QStringLiteral("insert into TAB_SITE (SITE_CODE, SITE_NAME, TYPE) values (?, ?, 'type %1')").arg(i),
                           {code, code});
        }
    // 300 rows from each of the two rounds.
    EXPECT_EQ(count("TAB_SITE"), 600);
}

TEST_P(ServerFixture, ServerTimeIsToTheSecondAndCanBeSetForATest)
{
    // The 900 ms must be cut off, leaving whole seconds.
    test->freezeServerTime(QDateTime(QDate(2024, 3, 1), QTime(10, 15, 59, 900)));
    EXPECT_EQ(server->serverTime(), at("2024-03-01 10:15:59"));
    // An invalid time unfreezes, and only then does the offset take effect.
    test->freezeServerTime(QDateTime());
    test->setServerTimeOffset(3600);
    const qint64 ahead = QDateTime::currentDateTime().secsTo(server->serverTime());
    // secsTo counts whole seconds, and dropping the milliseconds plus the time between the two
    // reads can take up to two seconds off 3600.
    EXPECT_GE(ahead, 3598);
    EXPECT_LE(ahead, 3600);
    EXPECT_EQ(server->serverTime().time().msec(), 0);
}

namespace {

// Inserts of waybills into TAB_BIG_GOODS as a change log carries them, with a computed field beside.
ApplyRequest goodsInserts(const QStringList &bills)
{
    // Insert rows carry no before values. Every row shares the same date, weight and scan time, so
    // only the bill tells them apart.
    ApplyRequest request;
    request.table = QStringLiteral("TAB_BIG_GOODS");
    request.fields = {{QStringLiteral("BILL_CODE"), FieldType::String, 20},
                      {QStringLiteral("SEND_DATE"), FieldType::DateTime},
                      {QStringLiteral("WEIGHT"), FieldType::Float},
                      {QStringLiteral("FIRST_SCAN"), FieldType::DateTime}}; // not a column: never written
    for (const QString &bill : bills)
        request.rows.append({UpdateKind::Insert, {}, {bill, at("2024-03-01 10:00:00"), 45.5, at("2024-03-01 09:00:00")}});
    return request;
}

} // namespace

TEST_P(ServerFixture, ApplyKeepsTheRowsAroundARefusedOneInsideAnOpenTransactionToo)
{
    // K2 exists before either round, so each request's middle row hits its primary key.
    addGoods({"K2", "2024-03-01 10:00:00"});
    for (bool outerTransaction : {false, true}) {
        SCOPED_TRACE(outerTransaction ? "inside a transaction" : "on its own");
        const QString round = outerTransaction ? QStringLiteral("T") : QStringLiteral("S");
        std::unique_ptr<ServerTransaction> outer;
        if (outerTransaction)
            outer = std::make_unique<ServerTransaction>(*server);
        QStringList refusals;
        // A limit of -1 lets the apply run to the end; the callback records each refusal and
        // returns true to go on.
        const ApplyOutcome out = server->applyDelta(
            goodsInserts({round + QStringLiteral("1"), QStringLiteral("K2"), round + QStringLiteral("3")}), -1,
            [&](int row, const ServerError &e) {
                refusals << QStringLiteral("%1 %2").arg(row).arg(e.refused());
                return true;
            });
        EXPECT_EQ(out.accepted, (QVector<int>{0, 2}));
        EXPECT_EQ(out.errorCount, 1);
        EXPECT_FALSE(out.rolledBack);
        // Row 1 was refused (e.refused() printed as 1), and rows 0 and 2 were kept around it.
        EXPECT_EQ(refusals, QStringList{QStringLiteral("1 1")});
        // Inside an outer transaction the apply must leave it open for the guard to commit.
        if (outer) {
            EXPECT_TRUE(server->inTransaction());
            outer->commit();
        }
        EXPECT_FALSE(server->inTransaction());
    }
    // Both rounds kept their first and third bills next to the original K2.
    EXPECT_EQ(columnValues(server->open(QStringLiteral("select BILL_CODE from TAB_BIG_GOODS")), QStringLiteral("BILL_CODE")),
              (QStringList{"K2", "S1", "S3", "T1", "T3"}));

    // Over the maximum, nothing of the request stays.
    const ApplyOutcome over = server->applyDelta(goodsInserts({QStringLiteral("M1"), QStringLiteral("K2")}), 0, {});
    EXPECT_TRUE(over.rolledBack);
    EXPECT_EQ(count("TAB_BIG_GOODS"), 5);
}

TEST_P(ServerFixture, AnApplyOfManyRowsRefusesOnlyTheRowsTheServerCannotTake)
{
    // More rows than one round trip carries, refusals early, late and on a batch's edge, and
    // modifications and deletions of which some find their row gone.
    for (const char *bill : {"X0005", "X0100", "X0249"})
        addGoods({bill, "2024-03-01 10:00:00"});
    QStringList bills;
    for (int i = 0; i < 250; ++i)
        bills << QStringLiteral("X%1").arg(i, 4, 10, QLatin1Char('0'));
    // The bills run from X0000 to X0249, so the three existing ones are refused at index 5, 100
    // and 249.
    ApplyRequest request = goodsInserts(bills);
    const Row gone{QStringLiteral("NOT_THERE"), at("2024-03-01 10:00:00"), 1.0, QVariant()};
    // X0005 was added with the default weight 40.5 and no FIRST_SCAN, so this before row matches
    // it.
    const Row kept{QStringLiteral("X0005"), at("2024-03-01 10:00:00"), 40.5, QVariant()};
    Row heavier = kept;
    heavier[2] = 99.0;
    request.rows.append({UpdateKind::Modify, gone, gone});          // 250: nothing changed, nothing sent
    request.rows.append({UpdateKind::Modify, kept, heavier});       // 251: found
    request.rows.append({UpdateKind::Delete, gone, {}});            // 252: gone
    Row renamed = gone;
    renamed[2] = 2.0;
    request.rows.append({UpdateKind::Modify, gone, renamed});       // 253: gone

    QVector<int> refused;
    // Every refusal must be marked refused rather than counted as an ordinary failure.
    const ApplyOutcome out = server->applyDelta(request, -1, [&](int row, const ServerError &e) {
        EXPECT_TRUE(e.refused());
        refused << row;
        return true;
    });
    EXPECT_EQ(refused, (QVector<int>{5, 100, 249, 252, 253}));
    EXPECT_EQ(out.errorCount, 5);
    // Of the 254 rows, 249 were accepted, row 250 among them.
    EXPECT_EQ(out.accepted.size(), 254 - 5);
    // The three earlier rows plus 247 new inserts make 250; nothing was deleted.
    EXPECT_EQ(count("TAB_BIG_GOODS"), 250);
    // X0005's insert was refused, yet row 251 still updated the existing row.
    EXPECT_EQ(server->open(QStringLiteral("select WEIGHT from TAB_BIG_GOODS where BILL_CODE = 'X0005'")).rows[0][0],
              QVariant(99.0));
    // The apply must close whatever transaction it opened.
    EXPECT_FALSE(server->inTransaction());
}

TEST_P(ServerFixture, AGuardWhoseCommitFailsRollsTheWorkBack)
{
    // A commit that does not reach the server, as when the network goes at that moment.
    struct CommitLost : kvtest::FaultyServer {
        using FaultyServer::FaultyServer;
        // Every commit through this wrapper fails as if the connection dropped.
        void commit() override
        {
            throw ServerError(ServerError::Kind::Failed, QStringLiteral("Socket error: connection lost"));
        }
    } lost(*server);
    {
        ServerTransaction tx(lost);
        lost.execute(QStringLiteral("insert into TAB_SITE (SITE_CODE, SITE_NAME) values (?, ?)"),
                     {QStringLiteral("1"), QStringLiteral("a")});
        // The failed commit leaves the guard active, so leaving the scope rolls the insert back.
        EXPECT_THROW(tx.commit(), ServerError);
        EXPECT_TRUE(tx.active());
    }
    EXPECT_FALSE(server->inTransaction());
    // The inserted site row must be gone.
    EXPECT_EQ(count("TAB_SITE"), 0);
}

// Every fixture test runs once per engine under EngineParamName's names.
INSTANTIATE_TEST_SUITE_P(Engines, ServerFixture, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         kvtest::EngineParamName());

TEST(SqliteServerFile, AFileDatabaseKeepsItsRowsAndTakesTheSchemaAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("server.db"));
    const QString schema = QStringLiteral(KV_SOURCE_DIR "/host/schema/server_schema.sql");
    {
        SqliteServer server(path);
        // The script creates the schema in the new file.
        server.executeScriptFile(schema);
        server.execute(QStringLiteral("insert into TAB_SITE (SITE_CODE, SITE_NAME, TYPE) values (?, ?, ?)"),
                       {QStringLiteral("021"), u("上海分拨中心"), u("一级网点")});
        // The file database must use write-ahead logging.
        EXPECT_EQ(server.open(QStringLiteral("PRAGMA journal_mode")).rows[0][0].toString(), QStringLiteral("wal"));
    }
    SqliteServer again(path);
    // Applying the schema again to a file that already has it must not throw, and the row stays.
    again.executeScriptFile(schema);
    const ResultSet rs = again.open(QStringLiteral("select SITE_NAME from tab_site where site_code = '021'"));
    ASSERT_EQ(rs.rows.size(), 1);
    EXPECT_EQ(rs.rows[0][0].toString(), u("上海分拨中心"));
    // A missing script file throws Error.
    EXPECT_THROW(again.executeScriptFile(dir.filePath(QStringLiteral("missing.sql"))), Error);
    // A script whose second statement fails throws ServerError.
    EXPECT_THROW(again.executeScript(QStringLiteral("create table X (a); create table X (a);")), ServerError);
}

TEST(EngineMemory, TheEngineWorksFromItsOwnBlocksAndGivesThemBackWhenAConnectionCloses)
{
    // The first connection of the test process installs the allocator.
    auto first = std::make_unique<SqliteServer>(QStringLiteral(":memory:"));
    const EngineMemoryUse start = engineMemoryUse();
    ASSERT_TRUE(start.installed);
    const qint64 reserved = start.bytesReserved;
    {
        SqliteServer server(QStringLiteral(":memory:"));
        server.executeScript(QStringLiteral("create table T (A text, B real)"));
        // Rows beyond a page, texts of growing length (blocks re-sized by the engine) and a
        // statement with many literals.
        QString text;
        // Every character is 货, and text.right(1 + i % 700) cycles the stored length from 1 to
        // 700.
        for (int i = 0; i < 3000; ++i) {
            text += QChar(u'货');
            server.execute(QStringLiteral("insert into T (A, B) values (?, ?)"), {text.right(1 + i % 700), i * 0.5});
        }
        QString in;
        // The 999 literals have lengths 1 to 50 repeating; the repeats do not change the IN match.
        for (int i = 0; i < 999; ++i)
            in += (i ? QStringLiteral(",'") : QStringLiteral("'")) + text.left(1 + i % 50) + QLatin1Char('\'');
        const ResultSet rs = server.open(QStringLiteral("select count(*), sum(B) from T where A in (") + in + u')');
        // Each full 700-row cycle has 50 rows of length 1 to 50. 3000/700 = 4 cycles give 200. The
        // remaining 200 rows give 50 more, for 250.
        EXPECT_EQ(rs.rows[0][0].toLongLong(), 3000 / 700 * 50 + qMin(3000 % 700, 50));
        EXPECT_GT(engineMemoryUse().blocksInUse, start.blocksInUse);
    }
    // Everything the closed connection held is back on the free lists.
    EXPECT_EQ(engineMemoryUse().blocksInUse, start.blocksInUse);
    // Opening the same work again reuses those blocks rather than taking more from the heap.
    const qint64 afterFirst = engineMemoryUse().bytesReserved;
    // The allocator keeps what it took, so the reserve does not shrink after the close.
    EXPECT_GE(afterFirst, reserved);
    {
        SqliteServer server(QStringLiteral(":memory:"));
        server.executeScript(QStringLiteral("create table T (A text, B real)"));
        for (int i = 0; i < 3000; ++i)
            server.execute(QStringLiteral("insert into T (A, B) values (?, ?)"), {QString(1 + i % 700, QChar(u'货')), i * 0.5});
    }
    // The repeated work must fit in the blocks freed before, so no more bytes are reserved.
    EXPECT_EQ(engineMemoryUse().bytesReserved, afterFirst);
}
