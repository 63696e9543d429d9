// The demo workspace holds what the query windows find for the demo login, and can hold many rows.
#include <gtest/gtest.h>

#include "DemoData.h"
#include "DemoDataQueries.h"
#include "HostSettings.h"
#include "frames/frame_InputList.h"
#include "queries/QuerySql.h"
#include "server/SqliteServer.h"
#include "support/QtPrinters.h"

using namespace kv;

namespace {

// Each test gets a fresh in-memory server with the server and host schemas loaded from the source
// tree. The demo data is made at 6:15 today, and the settings hold the demo login.
class DemoQueries : public ::testing::Test {
protected:
    SqliteServer server{QStringLiteral(":memory:")};
    HostSettings login;
    // Early in the morning: today's records must still be sent before now.
    const QDateTime now{QDate::currentDate(), QTime(6, 15)};

    void SetUp() override
    {
        server.executeScriptFile(QStringLiteral(KV_SOURCE_DIR "/host/schema/server_schema.sql"));
        server.executeScriptFile(QStringLiteral(KV_SOURCE_DIR "/host/schema/host_tables.sql"));
        DemoData::populate(server, now);
        DemoData::applyLogin(login);
    }

    // Returns the first column of each row the query gives, as strings, in the server's order.
    QStringList bills(const QString &sql)
    {
        QStringList out;
        for (const Row &r : server.open(sql).rows)
            out << r[0].toString();
        return out;
    }

    // today() spans the whole current day with no bill filter; byNumbers() filters by the demo's
    // query bill codes with no date range.
    QueryMode today() const { return {std::nullopt, {QDateTime(now.date(), QTime(0, 0)), QDateTime(now.date(), QTime(23, 59, 59))}}; }
    QueryMode byNumbers() const { return {billCodeInList(DemoQueryRecords::billCodes()), {}}; }
};

TEST_F(DemoQueries, EachWindowFindsRowsByTodayAndByNumberForTheDemoLogin)
{
    const QStringList mine = DemoQueryRecords::billCodes();
    // Keeps only the demo's own query bills, sorted, so other demo records the same query finds
    // leave the comparison unchanged.
    const auto fixed = [&](const QStringList &found) {
        QStringList out;
        for (const QString &b : found)
            if (mine.contains(b))
                out << b;
        out.sort();
        return out;
    };
    const QString type = QStringLiteral("一级网点");
    EXPECT_EQ(fixed(bills(sendingSideSql({today(), type, login.site}))), (QStringList{"668899000001", "668899000002"}));
    EXPECT_EQ(fixed(bills(sendingSideSql({byNumbers(), type, login.site}))), (QStringList{"668899000001", "668899000002"}));
    // A second-level site matches only 000002 of the demo's bills.
    EXPECT_EQ(fixed(bills(sendingSideSql({today(), QStringLiteral("二级网点"), QStringLiteral("上海浦东新区川沙")}))),
              QStringList{"668899000002"});
    EXPECT_EQ(fixed(bills(dispatchSideSql({today(), type, login.site, {}, {}}))), QStringList{"668899000003"});
    // By number, with no date range, the dispatch side finds all of the demo's bills, where
    // today's range finds only 000003.
    EXPECT_EQ(fixed(bills(dispatchSideSql({byNumbers(), type, login.site, {}, {}}))), mine);
    EXPECT_EQ(fixed(bills(centerQuerySql({today(), login.financeCenter, {}, {}}))),
              (QStringList{"668899000001", "668899000002", "668899000003"}));
    EXPECT_EQ(fixed(bills(centerQuerySql({byNumbers(), login.financeCenter, {}, {}}))),
              (QStringList{"668899000001", "668899000002", "668899000003", "668899000004"}));
    // The couriers: picked up for the sending side, on dispatch for the dispatch side.
    const ResultSet sent = server.open(sendingSideSql({byNumbers(), type, login.site}));
    for (const Row &r : sent.rows)
        EXPECT_FALSE(r.last().toString().isEmpty()) << r[0].toString().toStdString();
}

TEST_F(DemoQueries, BulkRecordsAreAddedOnceAndAllBelongToTheCenter)
{
    // The return value is how many rows were added to reach the target: 1500 the first time, none
    // when repeated, and 100 when the target rises to 1600.
    EXPECT_EQ(addBulkBigGoods(server, 1500, now), 1500);
    EXPECT_EQ(addBulkBigGoods(server, 1500, now), 0);
    EXPECT_EQ(addBulkBigGoods(server, 1600, now), 100);
    const QueryMode month{std::nullopt, {now.addDays(-31), now}};
    QStringList found = bills(centerQuerySql({month, login.financeCenter, {}, {}}));
    // Only bills starting with 6677 are counted, and all 1600 must fall within the last 31 days
    // under the login's finance center.
    found.erase(std::remove_if(found.begin(), found.end(), [](const QString &b) { return !b.startsWith(QStringLiteral("6677")); }),
                found.end());
    EXPECT_EQ(found.size(), 1600);
}

} // namespace
