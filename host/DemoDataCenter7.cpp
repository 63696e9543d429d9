/*
 * Adds yesterday's big-goods records between first-level sites of the Shanghai finance center and
 * first-level sites of other centers, and sign records for all but the last three. The site
 * network is split once into three groups, and a price service is given the tariff and every
 * site's finance center. Each record is then derived from its index alone, so the same `now` gives
 * the same rows. Nothing is written unless all three groups have members.
 */
#include "DemoDataCenter7.h"

#include <QHash>

#include "DemoNetwork.h"
#include "server/ServerConnection.h"

namespace kv {

void populateCenterDesk(ServerConnection &server, const QDateTime &now, DemoCounts &counts)
{
    const QVector<DemoSite> sites = DemoNetwork::siteNetwork();
    const QString ourCenter = QStringLiteral("上海财务中心");
    QVector<DemoSite> ours, others, othersSecond;
    QHash<QString, QString> centers;
    for (const DemoSite &s : sites) {
        centers.insert(s.name, s.financeCenter);
        // Only first-level sites send or receive here; second-level sites of other centers are
        // kept just to supply the odd signer of record 4.
        if (s.type == QStringLiteral("一级网点"))
            (s.financeCenter == ourCenter ? ours : others).append(s);
        else if (s.type == QStringLiteral("二级网点") && s.financeCenter != ourCenter)
            othersSecond.append(s);
    }
    if (ours.isEmpty() || others.isEmpty() || othersSecond.isEmpty())
        return;
    PriceService prices;
    prices.setTariff(DemoNetwork::tariff());
    prices.setSiteFinanceCenters(centers);

    const QDate day = now.date().addDays(-1);
    const int records = 24;
    for (int i = 0; i < records; ++i) {
        // Steps of 37 keep the numbers distinct: index 0 gives 669900000005, index 23 gives
        // 669900000856.
        const QString bill = QString::number(669900000000LL + i * 37 + 5);
        const bool outbound = i % 3 != 0; // most leave Shanghai, some arrive there
        // Inbound records (indexes 0, 3, …, 21, eight of the 24) swap sender and receiver, so a
        // Shanghai site is always on one side.
        const DemoSite &local = ours.at(i % ours.size());
        const DemoSite &far = others.at((i * 7) % others.size());
        const DemoSite &sender = outbound ? local : far;
        const DemoSite &receiver = outbound ? far : local;
        // Records leave 25 minutes apart from 08:30, so index 23 leaves at 18:05 yesterday.
        const QDateTime sent(day, QTime(8, 30).addSecs(i * 1500));
        // Weights stay between 31 and 201.5; index 13 gives 31 + 169 + 0.5 = 200.5.
        const double weight = 31 + (i * 13) % 170 + (i % 4) * 0.5;
        const int pieces = 1 + i % 3;
        // Both fees are priced by the sender's finance center; the dispatch fee stays 0 and
        // BL_RECORD_AUDITOR is left out of the insert.
        const double centerFee = prices.price(QStringLiteral("中心大货费"), weight, sender.financeCenter);
        const double bigFee = prices.price(QStringLiteral("大货费"), weight, sender.financeCenter);
        server.execute(
            QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, ACCEPT_ADDRESS, "
                           "DISPATCH_SITE, SEND_SITE, REGISTER_MAN, SEND_FINANCE_CENTER, DISPATCH_FINANCE_CENTER, "
                           "DISPATCH_UNDERLING_SITE, DISPATCH_FEE, BIG_GOODS_FEE, SAVE_DATE, REGISTER_DATE, REGISTER_SITE, "
                           "REMARK, DISPATCH_POUNDAGE, SEND_POUNDAGE, CENTER_ACCEPT_FEE, BIG_GOODS_TYPE) "
                           "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {bill, sent, weight, pieces, receiver.name + QStringLiteral("人民路%1号").arg(10 + i), receiver.name,
             sender.name, QStringLiteral("陈杰"), sender.financeCenter, receiver.financeCenter, receiver.name, 0.0,
             bigFee, sent.addSecs(300), sent, sender.name, QStringLiteral(" "), 0.0, 0.0, centerFee,
             QStringLiteral("超重")});
        ++counts.bigGoods;

        // The last three are still on their way.
        if (i >= records - 3)
            continue;
        QString signer = receiver.name;
        if (i == 4)
            signer = othersSecond.first().name; // a second-level site under another first-level site
        else if (i == 7)
            signer = QStringLiteral("临时代收点"); // a pick-up point the site list does not know
        // Signing comes 20 hours after sending but at most ten minutes before now; since now is on
        // the day after sending and the latest send is 18:05, the signature always follows the
        // send.
        const QDateTime signedAt = qMin(sent.addSecs(20 * 3600), now.addSecs(-600));
        server.execute(QStringLiteral("insert into TAB_SIGN (BILL_CODE, SIGN_DATE, SIGN_MAN, RECORD_SITE, RECORD_MAN) "
                                      "values (?, ?, ?, ?, ?)"),
                       {bill, signedAt, QStringLiteral("收件人%1").arg(i + 1), signer, QStringLiteral("黄敏")});
        ++counts.signs;
    }
}

} // namespace kv
