/*
 * Writes two sets of big-goods records with one shared insert statement. The first is five fixed
 * records from a table, each with a pick-up scan and, where a dispatch courier is named, a
 * dispatch scan, written inside the caller's transaction. The second is a bulk set whose fields
 * come from a seeded pseudo-random generator, topped up in a transaction of its own. Times are
 * placed relative to `now` so that both sets stay in the past.
 */
#include "DemoDataQueries.h"

#include <cmath>

#include "DemoNetwork.h"
#include "server/ServerConnection.h"
#include "server/ServerTransaction.h"

namespace kv {

namespace {

// There are twenty-three placeholders in column order, and both writers pass their values in this
// order.
const char *kInsertBigGoods =
    "insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, ACCEPT_ADDRESS, DISPATCH_SITE, SEND_SITE, "
    "REGISTER_MAN, SEND_FINANCE_CENTER, DISPATCH_FINANCE_CENTER, DISPATCH_UNDERLING_SITE, DISPATCH_FEE, BIG_GOODS_FEE, "
    "SAVE_DATE, REGISTER_DATE, REGISTER_SITE, REMARK, DISPATCH_POUNDAGE, SEND_POUNDAGE, CENTER_ACCEPT_FEE, "
    "BILL_CODE_SUB, BL_RECORD_AUDITOR, BIG_GOODS_TYPE) "
    "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

struct Record {
    const char *bill;
    int daysBack;
    int minutes; // after 08:00
    double weight;
    int pieces;
    const char *sendSite;     // first-level sending site
    const char *registerSite; // the site that entered it
    const char *dispatchSite;
    const char *underlingSite;
    const char *sendCenter;
    const char *dispatchCenter;
    double bigGoodsFee;
    double dispatchFee;
    const char *pickUpCourier;
    const char *dispatchCourier; // "" : not on dispatch yet
};

const Record kRecords[] = {
    {"668899000001", 0, 60, 126.5, 2, "上海浦东新区", "上海浦东新区", "杭州西湖区", "杭州西湖区城东", "上海财务中心",
     "杭州财务中心", 120.9, 0, "张伟", ""},
    {"668899000002", 0, 120, 88, 1, "上海浦东新区", "上海浦东新区川沙", "南京鼓楼区", "南京鼓楼区", "上海财务中心",
     "南京财务中心", 97.8, 0, "王芳", ""},
    {"668899000003", 0, 30, 215, 3, "杭州西湖区", "杭州西湖区", "上海浦东新区", "上海浦东新区张江", "杭州财务中心",
     "上海财务中心", 267.5, 77.75, "李娜", "刘洋"},
    {"668899000004", 1, 300, 64, 1, "南京鼓楼区", "南京鼓楼区", "上海浦东新区", "上海浦东新区", "南京财务中心",
     "上海财务中心", 52, 22.8, "陈杰", "杨帆"},
    {"668899000005", 0, 200, 140, 1, "杭州西湖区", "杭州西湖区", "南京鼓楼区", "南京鼓楼区", "杭州财务中心", "南京财务中心",
     129, 0, "赵磊", "黄敏"},
};

// An empty string becomes a null value, so a blank courier or site writes NULL rather than an
// empty text.
QVariant text(const char *utf8) { return *utf8 ? QVariant(QString::fromUtf8(utf8)) : QVariant(); }

} // namespace

QStringList DemoQueryRecords::billCodes()
{
    QStringList out;
    for (const Record &r : kRecords)
        out << QString::fromLatin1(r.bill);
    return out;
}

int DemoQueryRecords::populate(ServerConnection &server, const QDateTime &now)
{
    int added = 0;
    for (const Record &r : kRecords) {
        // Today's records are sent before now, so "today" finds them at any hour.
        QDateTime sent = QDateTime(now.date().addDays(-r.daysBack), QTime(8, 0)).addSecs(r.minutes * 60);
        // A today record whose 08:00-based time is still ahead, such as one at 09:00 made at
        // 07:00, moves to ten minutes before now plus one minute per record already written, which
        // keeps the moved records apart.
        if (sent > now)
            sent = now.addSecs(-600 + 60 * added);
        const QString bill = QString::fromLatin1(r.bill);
        // The center acceptance fee is half the big-goods fee; a record with a dispatch fee is
        // written with auditor 1, the others with 0.
        server.execute(QString::fromLatin1(kInsertBigGoods),
                       {bill, sent, r.weight, r.pieces, QString::fromUtf8(r.dispatchSite) + QStringLiteral("人民路8号"),
                        text(r.dispatchSite), text(r.sendSite), QStringLiteral("王建国"), text(r.sendCenter),
                        text(r.dispatchCenter), text(r.underlingSite), r.dispatchFee, r.bigGoodsFee, sent.addSecs(120),
                        sent, text(r.registerSite), QStringLiteral(" "), 0.0, 0.0, r.bigGoodsFee / 2,
                        r.pieces > 1 ? QVariant(QStringLiteral(";%1-1;").arg(bill)) : QVariant(),
                        r.dispatchFee > 0 ? QVariant(1) : QVariant(0), QStringLiteral("超重")});
        ++added;
        // The pick-up scan comes 30 minutes before sending, at the registering site.
        server.execute(QStringLiteral("insert into TAB_SCAN_REC (BILL_CODE, SCAN_DATE, SCAN_SITE, DISPATCH_OR_SEND_MAN, "
                                      "SCAN_MAN) values (?, ?, ?, ?, ?)"),
                       {bill, sent.addSecs(-1800), text(r.registerSite), text(r.pickUpCourier), text(r.pickUpCourier)});
        // Dispatch scans are at the underlying site five hours after sending, capped at now; they
        // are not counted in the result.
        if (*r.dispatchCourier)
            server.execute(QStringLiteral("insert into tab_scan_disp (BILL_CODE, SCAN_DATE, SCAN_SITE, "
                                          "DISPATCH_OR_SEND_MAN, SCAN_MAN) values (?, ?, ?, ?, ?)"),
                           {bill, qMin(sent.addSecs(5 * 3600), now), text(r.underlingSite), text(r.dispatchCourier),
                            text(r.dispatchCourier)});
    }
    return added;
}

int addBulkBigGoods(ServerConnection &server, int count, const QDateTime &now)
{
    // Existing bulk records are found by the 6677 prefix, and new numbers start at that count,
    // which follows on from a run that wrote numbers 0 to count-1.
    const ResultSet have = server.open(
        QStringLiteral("select count(*) as N from TAB_BIG_GOODS where BILL_CODE like '6677%'"));
    const int existing = have.rows.isEmpty() ? 0 : int(have.rows.first().value(0).toLongLong());
    if (existing >= count)
        return 0;

    QVector<DemoSite> shanghai, others;
    for (const DemoSite &s : DemoNetwork::siteNetwork()) {
        if (s.type != QStringLiteral("一级网点"))
            continue;
        (s.financeCenter == QStringLiteral("上海财务中心") ? shanghai : others).append(s);
    }
    const QString sql = QString::fromLatin1(kInsertBigGoods);
    const QString blank = QStringLiteral(" ");
    const QString type = QStringLiteral("超重");
    const QString clerk = QStringLiteral("王建国");
    // The seed depends on how many records exist, so the same starting count gives the same
    // records.
    quint64 seed = 0x5EED0000ULL + quint64(existing);
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // A linear congruential step on the 64-bit state; the top 31 bits are returned.
        return quint32(seed >> 33);
    };
    ServerTransaction tx(server);
    for (int i = existing; i < count; ++i) {
        const quint32 a = next(), b = next();
        const DemoSite &home = shanghai[a % shanghai.size()];
        const DemoSite &away = others[b % others.size()];
        // Bit 8 of the first draw picks the direction; outgoing records start at the Shanghai
        // site.
        const bool outgoing = (a >> 8) % 2 == 0;
        const DemoSite &from = outgoing ? home : away;
        const DemoSite &to = outgoing ? away : home;
        // Sending times fall between 60 s and 30 days minus 61 s before now.
        const QDateTime sent = now.addSecs(-qint64(60 + (b >> 4) % (30 * 86400 - 120)));
        // Weights run from 30.5 to 280.4 and fees from 20 to 319.9, in steps of 0.1.
        const double weight = 30.5 + (a >> 12) % 2500 / 10.0;
        const double fee = 20 + (b >> 10) % 3000 / 10.0;
        // For example, fee 100.0 gives 33.33; the center acceptance fee below is half the fee to
        // the fen, so 20.3 gives 10.15.
        const double dispatchFee = std::round(fee / 3 * 100) / 100; // whole fen
        // Numbers are the index padded to eight digits, so 42 gives 667700000042; incoming records
        // carry the dispatch fee and auditor 1, outgoing ones 0 for both.
        server.execute(sql, {QStringLiteral("6677%1").arg(i, 8, 10, QLatin1Char('0')), sent, weight, 1 + int(a % 3),
                             to.name + QStringLiteral("建设路%1号").arg(1 + b % 400), to.name, from.name, clerk,
                             from.financeCenter, to.financeCenter, to.name, outgoing ? 0.0 : dispatchFee, fee,
                             sent.addSecs(120), sent, from.name, blank, 0.0, 0.0, std::round(fee * 50) / 100, QVariant(),
                             outgoing ? 0 : 1, type});
    }
    tx.commit();
    return count - existing;
}

} // namespace kv
