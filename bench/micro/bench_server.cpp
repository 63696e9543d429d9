#include <benchmark/benchmark.h>

#include "server/SqliteServer.h"

namespace {

// The two scan tables of the first-scan lookup with their hinted indexes, 20,000 scans over
// 5,000 waybills at a transit center and at a site that is not one.
void seedScans(kv::SqliteServer &server)
{
    server.executeScript(QStringLiteral(
        "create table TAB_SCAN_COME (BILL_CODE varchar2(20), SCAN_DATE date, SCAN_SITE varchar2(30));"
        "create index TAB_SCAN_COME_I on TAB_SCAN_COME (BILL_CODE, SCAN_DATE, SCAN_SITE);"
        "create table TAB_SCAN_SEND (BILL_CODE varchar2(20), SCAN_DATE date, SCAN_SITE varchar2(30));"
        "create index TAB_SCAN_SEND_I on TAB_SCAN_SEND (BILL_CODE, SCAN_DATE, SCAN_SITE);"));
    server.startTransaction();
    const QDateTime start(QDate(2026, 12, 1), QTime(8, 0));
    for (int i = 0; i < 5000; ++i) {
        const QString bill = QString::number(880000000000LL + i);
        for (const char *table : {"TAB_SCAN_COME", "TAB_SCAN_SEND"})
            for (const QString &site : {QStringLiteral("上海分拨中心"), QStringLiteral("北京朝阳网点")})
                server.execute(QStringLiteral("insert into %1 values (?, ?, ?)").arg(QLatin1String(table)),
                               {bill, start.addSecs(i * 60), site});
    }
    server.commit();
}

// One batch of the entry window's first-scan lookup: 999 waybill numbers in the IN lists of a
// union over arrival and departure scans. Each batch is a new text, so it is parsed every time.
void BM_FirstScanLookupBatch999(benchmark::State &state)
{
    kv::SqliteServer server;
    seedScans(server);
    int batch = 0;
    for (auto _ : state) {
        QStringList numbers;
        for (int i = 0; i < 999; ++i)
            numbers << QStringLiteral("'%1'").arg(880000000000LL + (batch * 999 + i) % 5000);
        const QString list = numbers.join(QLatin1Char(','));
        ++batch;
        const QString centers = QStringLiteral(
            " and ( a.scan_site='上海分拨中心' or a.scan_site='淮安中转站' or a.scan_site='嘉兴中转站' or a.scan_site='南京中转'"
            " or a.scan_site='杭州中转站'  or a.scan_site='杭州中转'  or a.scan_site='无锡中转站'  or a.scan_site='温州中转站'"
            " or  a.scan_site='上海航空部' or  a.scan_site='金华中转站' or  a.scan_site='上海分拨中心' or  a.scan_site='临海中转站'"
            " or a.scan_site='福州中转' or a.scan_site='南昌中转' or  a.scan_site='杭州中转仓')");
        const QString sql =
            QStringLiteral("select x.bill_code,min(x.mdate)as mdate  from(  select /*+index(a,TAB_SCAN_COME_I)*/  "
                           "a.bill_code,min(a.scan_date) as mdate  from TAB_SCAN_COME a   where a.bill_code in (")
            + list + QStringLiteral(")") + centers + QStringLiteral(" group by a.bill_code  union ")
            + QStringLiteral(" select /*+index(a,TAB_SCAN_SEND_I)*/  a.bill_code,min(a.scan_date) as mdate  from "
                             "TAB_SCAN_SEND a  where a.bill_code in (")
            + list + QStringLiteral(")") + centers + QStringLiteral(" group by a.bill_code ) x  group by x.bill_code ");
        const kv::ResultSet rs = server.open(sql);
        benchmark::DoNotOptimize(rs.rows.size());
    }
}
BENCHMARK(BM_FirstScanLookupBatch999)->Unit(benchmark::kMillisecond);

} // namespace
