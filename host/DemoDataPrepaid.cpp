/*
 * Writes eleven big-goods records sent around the login site's network today or yesterday. Each
 * gets the balance rows, arrival and dispatch scans and sign records its table entry asks for, and
 * one extra dispatch scan is written for a waybill that has no big-goods record. Each record's
 * sending and dispatch sites are raised to their first-level site, its finance centers come from
 * the price service that was given every site's center, and its fees come from the tariff. The
 * `at` helper turns the table's time values into instants, all before `now`.
 */
#include "DemoDataPrepaid.h"

#include <QHash>

#include "DemoNetwork.h"
#include "server/ServerConnection.h"

namespace kv {

namespace {

const QString kLogin = QStringLiteral("上海浦东新区");

// What the balance details hold of a record's big-goods fee.
enum class Booked { Nothing, SenderOnly, Both, OtherTypeForSender };

struct DemoGoods {
    int number;            // the waybill is 6688010000NN
    const char *sender;    // the site that took the goods in (first or second level)
    const char *receiver;  // the site that delivers them
    double weight;
    int pieces;
    double sentAt;         // fraction of today up to now; below 0: yesterday, hours after 09:00 negated
    Booked booked;
    // An invalid QVariant writes a null auditor; only the value 1 counts as posted, which prices
    // the dispatch fee and allows a sign record.
    QVariant auditor;      // BL_RECORD_AUDITOR
    QVector<double> dispatchScans; // fractions of today up to now
    const char *courier;
};

// The suffix is two digits, zero-padded: 9 gives 668801000009, 99 gives 668801000099.
QString billOf(int number) { return QStringLiteral("6688010000%1").arg(number, 2, 10, QLatin1Char('0')); }

} // namespace

void populatePrepaidAndDispatchDemo(ServerConnection &server, const QDateTime &now, DemoCounts &counts)
{
    QHash<QString, DemoSite> sites;
    QHash<QString, QString> centers;
    for (const DemoSite &s : DemoNetwork::siteNetwork()) {
        sites.insert(s.name, s);
        centers.insert(s.name, s.financeCenter);
    }
    PriceService prices;
    prices.setTariff(DemoNetwork::tariff());
    prices.setSiteFinanceCenters(centers);
    // Second-level sites map to their superior; first-level sites, and names missing from the
    // network (value() yields a default DemoSite with an empty superior), map to themselves. For
    // example, 上海浦东新区张江 gives 上海浦东新区.
    const auto firstLevel = [&](const QString &site) {
        const DemoSite s = sites.value(site);
        return s.superiorSite.isEmpty() ? site : s.superiorSite;
    };

    // Times of today stay before `now`, whenever the workspace is made.
    const QDateTime dayStart(now.date(), QTime(0, 0));
    // One minute is held back so the largest fraction, 1.0, still lands before now; a workspace
    // made in the first minute of the day puts every one of today's times at midnight.
    const qint64 today = qMax<qint64>(0, dayStart.secsTo(now) - 60);
    // Non-negative values scale the seconds elapsed today: at 12:00, today is 43140 s and 0.5
    // gives 05:59:30. Negative values count hours from yesterday's 09:00, so -3 gives 12:00
    // yesterday.
    const auto at = [&](double when) {
        if (when >= 0)
            return dayStart.addSecs(qint64(double(today) * when));
        return QDateTime(now.date().addDays(-1), QTime(9, 0)).addSecs(qint64(-when * 3600));
    };

    const QVector<DemoGoods> goods{
        // Sent today by the login site's network.
        {1, "上海浦东新区", "杭州西湖区", 96.5, 1, 0.10, Booked::Nothing, {}, {}, ""},
        {2, "上海浦东新区张江", "南京鼓楼区", 132, 2, 0.15, Booked::SenderOnly, {}, {}, ""},
        {3, "上海浦东新区", "苏州姑苏区", 88, 1, 0.20, Booked::Both, {}, {}, ""},
        {4, "上海浦东新区川沙", "温州鹿城区", 45, 1, 0.25, Booked::OtherTypeForSender, {}, {}, ""},
        {5, "上海浦东新区", "合肥蜀山区", 210, 3, 0.30, Booked::Nothing, {}, {}, ""},
        // Sent today to the login site's network and out on dispatch already.
        {6, "上海闵行区", "上海浦东新区", 82, 1, 0.12, Booked::Nothing, {}, {0.70}, "张伟"},
        {7, "上海松江区", "上海浦东新区张江", 150, 2, 0.18, Booked::SenderOnly, {}, {0.75}, "李娜"},
        {8, "上海嘉定区", "上海浦东新区", 38.5, 1, 0.22, Booked::Both, {}, {0.80}, "张伟"},
        // Sent yesterday and dispatched today; one was taken out twice.
        {9, "杭州西湖区", "上海浦东新区", 120, 2, -1, Booked::SenderOnly, {}, {0.35, 0.85}, "王芳"},
        {10, "南京鼓楼区", "上海浦东新区周浦", 64, 1, -2, Booked::Nothing, 0, {0.40}, "陈杰"},
        {11, "苏州姑苏区", "上海浦东新区", 99, 1, -3, Booked::Both, 1, {0.45}, "张伟"}, // posted
    };

    for (const DemoGoods &g : goods) {
        const QString bill = billOf(g.number);
        const QString sender = QString::fromUtf8(g.sender);
        const QString receiver = QString::fromUtf8(g.receiver);
        const QString sendSite = firstLevel(sender);
        const QString dispatchSite = firstLevel(receiver);
        const QString sendCenter = prices.financeCenterOf(sendSite);
        const QString dispatchCenter = prices.financeCenterOf(dispatchSite);
        const QDateTime sent = at(g.sentAt);
        const double centerFee = prices.price(QStringLiteral("中心大货费"), g.weight, sendCenter);
        const double bigFee = prices.price(QStringLiteral("大货费"), g.weight, sendCenter);
        // Only record 11 is posted; record 10 writes auditor 0 and the others a null one.
        const bool posted = g.auditor.isValid() && g.auditor.toInt() == 1;
        const double dispatchFee = posted ? prices.price(QStringLiteral("大货派件费"), g.weight, dispatchCenter) : 0.0;
        // Sub-waybills carry piece numbers 1 to pieces-1 between semicolons: 3 pieces of bill B
        // give ";B-1;B-2;", while one piece leaves the column null.
        QString subs;
        for (int p = 1; p < g.pieces; ++p)
            subs += QLatin1Char(';') + bill + QLatin1Char('-') + QString::number(p);
        if (!subs.isEmpty())
            subs += QLatin1Char(';');
        // REGISTER_SITE keeps the site as entered, which may be second-level, while SEND_SITE and
        // DISPATCH_SITE hold first-level sites and DISPATCH_UNDERLING_SITE holds the delivering
        // site itself.
        server.execute(
            QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, ACCEPT_ADDRESS, "
                           "DISPATCH_SITE, SEND_SITE, REGISTER_MAN, SEND_FINANCE_CENTER, DISPATCH_FINANCE_CENTER, "
                           "DISPATCH_UNDERLING_SITE, DISPATCH_FEE, BIG_GOODS_FEE, SAVE_DATE, REGISTER_DATE, "
                           "REGISTER_SITE, REMARK, DISPATCH_POUNDAGE, SEND_POUNDAGE, CENTER_ACCEPT_FEE, "
                           "BILL_CODE_SUB, BL_RECORD_AUDITOR, BIG_GOODS_TYPE) "
                           "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {bill, sent, g.weight, g.pieces, receiver + QStringLiteral("世纪大道%1号").arg(g.number * 7), dispatchSite,
             sendSite, QStringLiteral("王建国"), sendCenter, dispatchCenter, receiver, dispatchFee, bigFee,
             qMin(sent.addSecs(120), now), sent, sender, QStringLiteral(" "), 0.0, 0.0, centerFee,
             subs.isEmpty() ? QVariant() : QVariant(subs), g.auditor, QStringLiteral("超重")});
        ++counts.bigGoods;

        // Balance rows are dated half an hour after sending, capped at now.
        const auto book = [&](const QString &site, const QString &type, double amount) {
            server.execute(QStringLiteral("insert into TAB_BALANCE_DETAIL (BILL_CODE, SITE_NAME, BALANCE_TYPE, "
                                          "BALANCE_MONEY, BALANCE_DATE) values (?, ?, ?, ?, ?)"),
                           {bill, site, type, amount, qMin(sent.addSecs(1800), now)});
            ++counts.balances;
        };
        switch (g.booked) {
        case Booked::Nothing:
            break;
        case Booked::SenderOnly:
            book(sendSite, QStringLiteral("大货费"), bigFee);
            break;
        case Booked::Both:
            book(sendSite, QStringLiteral("大货费"), bigFee);
            // The dispatch site is booked the dispatch fee when the record is posted, otherwise
            // the sender's big-goods fee.
            book(dispatchSite, QStringLiteral("大货费"), dispatchFee > 0 ? dispatchFee : bigFee);
            break;
        case Booked::OtherTypeForSender:
            // The sender gets a balance row for this waybill, but of type 派件费 rather than 大货费.
            book(sendSite, QStringLiteral("派件费"), 10.0);
            break;
        }

        // Each dispatch time gives an arrival scan and a dispatch scan at the delivering site, so
        // record 9 gets two of each. The arrival is ten minutes before the dispatch, but never
        // before midnight of today.
        for (const double when : g.dispatchScans) {
            const QDateTime scanned = at(when);
            server.execute(QStringLiteral("insert into TAB_SCAN_COME (BILL_CODE, SCAN_DATE, SCAN_SITE, "
                                          "PRE_OR_NEXT_STATION, SCAN_MAN) values (?, ?, ?, ?, ?)"),
                           {bill, scanned.addSecs(-qMin<qint64>(600, dayStart.secsTo(scanned))), receiver,
                            QStringLiteral("上海分拨中心"), QStringLiteral("周强")});
            ++counts.scansCome;
            server.execute(QStringLiteral("insert into tab_scan_disp (BILL_CODE, SCAN_DATE, SCAN_SITE, "
                                          "DISPATCH_OR_SEND_MAN, SCAN_MAN) values (?, ?, ?, ?, ?)"),
                           {bill, scanned, receiver, QString::fromUtf8(g.courier), QStringLiteral("周强")});
            ++counts.scansDisp;
        }
        // Only a posted record that was dispatched is signed, at 0.02 of the day after its last
        // dispatch scan; here that is record 11 alone.
        if (posted && !g.dispatchScans.isEmpty()) {
            server.execute(QStringLiteral("insert into TAB_SIGN (BILL_CODE, SIGN_DATE, SIGN_MAN, RECORD_SITE, "
                                          "RECORD_MAN) values (?, ?, ?, ?, ?)"),
                           {bill, at(g.dispatchScans.last() + 0.02), QStringLiteral("收件人"), receiver,
                            QString::fromUtf8(g.courier)});
            ++counts.signs;
        }
    }

    // An ordinary parcel, not registered as big goods, out on dispatch at the login site.
    server.execute(QStringLiteral("insert into tab_scan_disp (BILL_CODE, SCAN_DATE, SCAN_SITE, DISPATCH_OR_SEND_MAN, "
                                  "SCAN_MAN) values (?, ?, ?, ?, ?)"),
                   {billOf(99), at(0.5), kLogin, QStringLiteral("张伟"), QStringLiteral("周强")});
    // This waybill is counted as a dispatch scan only; no big-goods or balance row is written for
    // it.
    ++counts.scansDisp;
}

} // namespace kv
