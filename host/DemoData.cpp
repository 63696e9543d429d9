/*
 * Fills an empty server with a demo network and its traffic: sites and tariff rows from
 * DemoNetwork, then 480 waybills with scan chains, signatures, big-goods records and balance
 * entries, then the prepaid, center-desk and query demo rows. All of it runs in one
 * ServerTransaction, which commits only after the last helper populate. A fixed-seed Random drives
 * the waybill loop, so the same `now` gives the same waybill rows. Scans and signatures later than
 * `now` are left out and balance dates are capped at it, so the data reads as history up to the
 * call. isPopulated reports whether TAB_SITE has rows, and applyLogin points the host's login at
 * the demo clerk and site.
 */
#include "DemoData.h"

#include <QHash>
#include <cmath>

#include "DemoDataPrepaid.h"
#include "DemoDataCenter7.h"
#include "DemoDataQueries.h"
#include "HostSettings.h"
#include "server/ServerConnection.h"
#include "server/ServerTransaction.h"

namespace kv {

namespace {

// A small generator of our own: the standard distributions may differ between libraries,
// and the demo must come out the same everywhere.
class Random {
public:
    explicit Random(quint64 seed) : m_state(seed) {}
    // Each call adds a fixed increment to the state and scrambles the sum with xor-shifts and
    // multiplies. The same seed therefore gives the same sequence with any standard library.
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Reduces next() modulo n, giving 0 to n-1. For n of zero or less it returns 0 without a draw.
    // Example: chance(30) draws below(100) and is true for 0 to 29.
    int below(int n) { return n <= 0 ? 0 : int(next() % quint64(n)); }
    bool chance(int percent) { return below(100) < percent; }
    // Both picks need a non-empty list, because an empty one gives index 0.
    template <typename T> const T &pick(const QVector<T> &v) { return v.at(below(int(v.size()))); }
    const QString &pick(const QStringList &v) { return v.at(below(int(v.size()))); }

private:
    quint64 m_state;
};

using Region = DemoNetwork::Region;
// Only sites of these two types send or receive demo waybills.
const QString kFirstLevel = QStringLiteral("一级网点");
const QString kSecondLevel = QStringLiteral("二级网点");

// These twenty names are drawn for couriers, signers and clerks, and scannerOf indexes into them
// by hash.
const QStringList &people()
{
    static const QStringList p{
        QStringLiteral("张伟"), QStringLiteral("王芳"), QStringLiteral("李娜"), QStringLiteral("刘洋"),
        QStringLiteral("陈杰"), QStringLiteral("杨帆"), QStringLiteral("赵磊"), QStringLiteral("黄敏"),
        QStringLiteral("周强"), QStringLiteral("吴静"), QStringLiteral("徐涛"), QStringLiteral("孙丽"),
        QStringLiteral("马超"), QStringLiteral("朱琳"), QStringLiteral("胡军"), QStringLiteral("郭勇"),
        QStringLiteral("何平"), QStringLiteral("高峰"), QStringLiteral("林涛"), QStringLiteral("罗敏")};
    return p;
}

// The scanning clerk of a site: the same person for the same site on every run.
const QString &scannerOf(const QString &site)
{
    // The hash wraps in uint. Example: a site named "AB" gives 65 * 31 + 66 = 2081, and 2081 % 20
    // = 1 picks the second name.
    uint h = 0;
    for (const QChar c : site)
        h = h * 31 + c.unicode();
    return people().at(int(h % uint(people().size())));
}

const QStringList &streets()
{
    static const QStringList s{
        QStringLiteral("人民路"), QStringLiteral("解放路"), QStringLiteral("中山路"), QStringLiteral("建设路"),
        QStringLiteral("和平路"), QStringLiteral("文化路"), QStringLiteral("新华路"), QStringLiteral("长江路"),
        QStringLiteral("滨江大道"), QStringLiteral("工业园一路"), QStringLiteral("科技路"), QStringLiteral("迎宾大道")};
    return s;
}

} // namespace

void DemoData::applyLogin(HostSettings &settings)
{
    // The site is DemoNetwork::loginSite(), the same site populate builds homeSites around, so the
    // site windows show rows for it.
    settings.employeeName = QStringLiteral("王建国");
    settings.employeeCode = QStringLiteral("0210101");
    settings.site = DemoNetwork::loginSite();
    settings.ownerSite = DemoNetwork::loginSite();
    settings.financeCenter = QStringLiteral("上海财务中心");
    settings.online = true;
}

bool DemoData::isPopulated(ServerConnection &server)
{
    // An empty result and a count of 0 both read as not populated.
    const ResultSet r = server.open(QStringLiteral("select count(*) as N from TAB_SITE"));
    return !r.rows.isEmpty() && r.rows.first().value(0).toLongLong() > 0;
}

DemoCounts DemoData::populate(ServerConnection &server, const QDateTime &now)
{
    DemoCounts counts;
    const QVector<DemoSite> sites = DemoNetwork::siteNetwork();
    const QVector<TariffRow> rates = DemoNetwork::tariff();

    QHash<QString, DemoSite> byName;
    QHash<QString, QString> centers;
    QHash<QString, const Region *> regionOf; // finance center -> region
    // populate relies on every sender's and receiver's finance center being a key here, since the
    // region found is dereferenced for its transit stations.
    for (const Region &r : DemoNetwork::regions())
        regionOf.insert(r.financeCenter, &r);
    QVector<DemoSite> senders; // first- and second-level sites
    QVector<DemoSite> homeSites; // the login site and its second-level sites
    for (const DemoSite &s : sites) {
        byName.insert(s.name, s);
        centers.insert(s.name, s.financeCenter);
        // homeSites holds the login site plus the second-level sites directly under it.
        if (s.type == kFirstLevel || s.type == kSecondLevel) {
            senders << s;
            if (s.name == DemoNetwork::loginSite() || s.superiorSite == DemoNetwork::loginSite())
                homeSites << s;
        }
    }
    PriceService prices;
    // The price service gets the same tariff rows and site-to-center map that go into the tables,
    // so the fees below come from the inserted rows.
    prices.setTariff(rates);
    prices.setSiteFinanceCenters(centers);

    // A second-level site belongs to its superior's network. The records carry that first-level
    // site as send and dispatch site.
    auto firstLevelOf = [&](const DemoSite &s) { return s.type == kSecondLevel ? s.superiorSite : s.name; };

    {
        // Every insert below, including those of the helper populates at the end, runs in this
        // transaction, and nothing is committed before tx.commit().
        ServerTransaction tx(server);
        for (const DemoSite &s : sites) {
            // An empty superior site is stored as NULL.
            server.execute(QStringLiteral("insert into TAB_SITE (SITE_CODE, SITE_NAME, TYPE, SUPERIOR_SITE, "
                                          "SUPERIOR_FINANCE_CENTER) values (?, ?, ?, ?, ?)"),
                           {s.code, s.name, s.type, s.superiorSite.isEmpty() ? QVariant() : QVariant(s.superiorSite),
                            s.financeCenter});
            ++counts.sites;
        }
        for (const TariffRow &t : rates) {
            // An empty finance center and an infinite upper weight bound are both stored as NULL.
            server.execute(QStringLiteral("insert into TAB_TARIFF (FEE_NAME, FINANCE_CENTER, WEIGHT_FROM, "
                                          "WEIGHT_TO, BASE_AMOUNT, AMOUNT_PER_KG) values (?, ?, ?, ?, ?, ?)"),
                           {t.feeName, t.financeCenter.isEmpty() ? QVariant() : QVariant(t.financeCenter),
                            t.weightFrom, std::isinf(t.weightTo) ? QVariant() : QVariant(t.weightTo),
                            t.baseAmount, t.amountPerKg});
            ++counts.tariffRows;
        }

        // Fixed seed, so the draws below repeat on every run with the same `now`.
        Random rnd(20240601);
        // `other` is the courier of a pick-up or dispatch scan, the previous or next station of
        // an arrival or departure scan.
        auto scan = [&](const char *table, int &counter, const QString &bill, const QDateTime &at,
                        const QString &site, const QString &other, bool courier) {
            // A scan later than `now` is not inserted and returns false, so a recent waybill's
            // chain stops at the present. Any name passed to it has already been drawn, so a
            // skipped scan still advances the generator.
            if (at > now)
                return false;
            // courier chooses which column holds `other`.
            const QString sql = courier
                ? QStringLiteral("insert into %1 (BILL_CODE, SCAN_DATE, SCAN_SITE, DISPATCH_OR_SEND_MAN, SCAN_MAN) "
                                 "values (?, ?, ?, ?, ?)").arg(QLatin1String(table))
                : QStringLiteral("insert into %1 (BILL_CODE, SCAN_DATE, SCAN_SITE, PRE_OR_NEXT_STATION, SCAN_MAN) "
                                 "values (?, ?, ?, ?, ?)").arg(QLatin1String(table));
            server.execute(sql, {bill, at, site, other, scannerOf(site)});
            ++counter;
            return true;
        };

        // Waybills are sent in working hours (08:00 to 20:00); today's up to a few minutes ago.
        const QDateTime todayOpen(now.date(), QTime(8, 0));
        // This counts the seconds from 08:00 today to five minutes before now; before 08:05 it is
        // zero or less, and no bill is sent today. Example: at 10:00 it gives 7200 - 300 = 6900,
        // so today's sends fall between 08:00:00 and 09:54:59.
        const qint64 todaySpan = todayOpen.secsTo(now) - 300;
        const int bills = 480;
        for (int i = 0; i < bills; ++i) {
            // The numbers are distinct and increasing: i = 0 gives 668800000011, and i = 1 gives
            // 668800001384.
            const QString bill = QString::number(668800000000LL + qint64(i) * 1373 + 11);
            // A fair share of the traffic starts or ends at the login site's own network, so the
            // site-side windows show rows at once.
            const DemoSite sender = rnd.chance(30) ? rnd.pick(homeSites) : rnd.pick(senders);
            DemoSite receiver = rnd.chance(25) ? rnd.pick(homeSites) : rnd.pick(senders);
            // The receiver is redrawn until both ends lie in different first-level networks, which
            // needs senders to span at least two of them.
            while (firstLevelOf(receiver) == firstLevelOf(sender))
                receiver = rnd.pick(senders);
            const QString sendSite = firstLevelOf(sender);
            const QString dispatchSite = firstLevelOf(receiver);

            QDateTime sent;
            // When todaySpan is not positive the 35% chance is not drawn, which shifts every later
            // draw. Otherwise the send time is 0 to 12 hours after 08:00 on one of the 9 previous
            // days; the cap keeps today's sends before 20:00.
            if (todaySpan > 0 && rnd.chance(35)) {
                sent = todayOpen.addSecs(rnd.below(int(qMin<qint64>(todaySpan, 12 * 3600))));
            } else {
                const int daysBack = 1 + rnd.below(9);
                sent = QDateTime(now.date().addDays(-daysBack), QTime(8, 0)).addSecs(rnd.below(12 * 3600));
            }
            const Region *from = regionOf.value(sender.financeCenter);
            const Region *to = regionOf.value(receiver.financeCenter);
            // The out station comes from the sender's region and the in station from the
            // receiver's, and the two may coincide.
            const QString transitOut = rnd.pick(DemoNetwork::transitsOf(*from));
            const QString transitIn = rnd.pick(DemoNetwork::transitsOf(*to));

            // Relative to the send time: pick-up 30 minutes before, departure 1 hour after,
            // arrival at the out station 6 to 7 hours after, and its departure 2 hours after that.
            scan("TAB_SCAN_REC", counts.scansRec, bill, sent.addSecs(-1800), sender.name, rnd.pick(people()), true);
            scan("TAB_SCAN_SEND", counts.scansSend, bill, sent.addSecs(3600), sender.name, transitOut, false);
            QDateTime at = sent.addSecs(6 * 3600 + rnd.below(3600));
            scan("TAB_SCAN_COME", counts.scansCome, bill, at, transitOut, sender.name, false);
            scan("TAB_SCAN_SEND", counts.scansSend, bill, at.addSecs(2 * 3600), transitOut, transitIn, false);
            // A second station adds an arrival 12 to 13 hours later and a departure 2 hours after
            // it. With one shared station this leg is skipped.
            if (transitIn != transitOut) {
                at = at.addSecs(12 * 3600 + rnd.below(3600));
                scan("TAB_SCAN_COME", counts.scansCome, bill, at, transitIn, transitOut, false);
                scan("TAB_SCAN_SEND", counts.scansSend, bill, at.addSecs(2 * 3600), transitIn, receiver.name, false);
            }
            // The bill arrives at the receiving site 8 to 9 hours after the last arrival and is
            // dispatched 1 to 1.5 hours later.
            at = at.addSecs(8 * 3600 + rnd.below(3600));
            scan("TAB_SCAN_COME", counts.scansCome, bill, at, receiver.name, transitIn, false);
            const QDateTime dispatched = at.addSecs(3600 + rnd.below(1800));
            const bool onDispatch = scan("tab_scan_disp", counts.scansDisp, bill, dispatched, receiver.name,
                                         rnd.pick(people()), true);
            const QDateTime signedAt = dispatched.addSecs(3 * 3600 + rnd.below(3 * 3600));
            bool isSigned = false;
            // A signature needs the dispatch scan to exist and its own time, 3 to 6 hours after
            // dispatch, to be past; only then is the 80% chance drawn.
            if (onDispatch && signedAt <= now && rnd.chance(80)) {
                server.execute(QStringLiteral("insert into TAB_SIGN (BILL_CODE, SIGN_DATE, SIGN_MAN, RECORD_SITE, "
                                              "RECORD_MAN) values (?, ?, ?, ?, ?)"),
                               {bill, signedAt, rnd.pick(people()), receiver.name, rnd.pick(people())});
                ++counts.signs;
                isSigned = true;
            }

            // A quarter of the waybills have not been entered as big goods yet: the entry
            // windows can register them.
            if (rnd.chance(25))
                continue;
            // Rolls 0-6, 7-8 and 9 split the three types 70/20/10. The first type gets weights
            // 80.5 to 300.4, and the other two get 31 to 120.9.
            const int typeRoll = rnd.below(10);
            const QString type = typeRoll < 7 ? QStringLiteral("超重")
                                 : typeRoll < 9 ? QStringLiteral("超长") : QStringLiteral("超体积");
            const double weight = type == QStringLiteral("超重") ? 80.5 + rnd.below(2200) / 10.0
                                                                 : 31 + rnd.below(900) / 10.0;
            // 70% of bills have one piece and the rest 2 to 4. Each extra piece gets a sub number,
            // separated and closed by semicolons. Example: 3 pieces of bill B give ";B-1;B-2;",
            // while one piece leaves subs empty, which is stored as NULL.
            const int pieces = 1 + (rnd.chance(30) ? rnd.below(3) + 1 : 0);
            QString subs;
            for (int p = 1; p < pieces; ++p)
                subs += QLatin1Char(';') + bill + QLatin1Char('-') + QString::number(p);
            if (!subs.isEmpty())
                subs += QLatin1Char(';');
            // Fees are priced against the finance centers of the first-level sites. Only the first
            // type takes its big-goods fee from the tariff; the others pay a flat 50.
            const QString sendCenter = prices.financeCenterOf(sendSite);
            const QString dispatchCenter = prices.financeCenterOf(dispatchSite);
            const double centerFee = prices.price(QStringLiteral("中心大货费"), weight, sendCenter);
            const double bigFee = type == QStringLiteral("超重")
                ? prices.price(QStringLiteral("大货费"), weight, sendCenter) : 50.0;
            // Only signed bills can be posted, 40% of them. A posted record gets a priced dispatch
            // fee and the auditor and modifier fields; an unposted one gets a fee of 0 and NULLs
            // there.
            const bool posted = isSigned && rnd.chance(40);
            const double dispatchFee = posted ? prices.price(QStringLiteral("大货派件费"), weight, dispatchCenter) : 0.0;
            const QString street = rnd.pick(streets());
            const int houseNumber = 1 + rnd.below(300);
            const QString address = receiver.name + street + QString::number(houseNumber) + QStringLiteral("号");
            const QString clerk = rnd.pick(people());
            // SAVE_DATE is two minutes after the send time and REGISTER_DATE is the send time.
            // REGISTER_SITE is the sender's own site, while SEND_SITE is its first-level site.
            server.execute(
                QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, ACCEPT_ADDRESS, "
                               "DISPATCH_SITE, SEND_SITE, REGISTER_MAN, SEND_FINANCE_CENTER, DISPATCH_FINANCE_CENTER, "
                               "DISPATCH_UNDERLING_SITE, DISPATCH_FEE, BIG_GOODS_FEE, SAVE_DATE, REGISTER_DATE, "
                               "REGISTER_SITE, REMARK, DISPATCH_POUNDAGE, SEND_POUNDAGE, CENTER_ACCEPT_FEE, "
                               "BILL_CODE_SUB, BL_RECORD_AUDITOR, BIG_GOODS_TYPE, MODIFIER, MODIFIER_CODE, MODIFY_SITE) "
                               "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {bill, sent, weight, pieces, address, dispatchSite, sendSite, clerk, sendCenter, dispatchCenter,
                 receiver.name, dispatchFee, bigFee, sent.addSecs(120), sent, sender.name, QStringLiteral(" "), 0.0,
                 0.0, centerFee, subs.isEmpty() ? QVariant() : QVariant(subs),
                 posted ? QVariant(1) : QVariant(), type,
                 posted ? QVariant(QStringLiteral("李明")) : QVariant(),
                 posted ? QVariant(QStringLiteral("0219001")) : QVariant(),
                 posted ? QVariant(QStringLiteral("上海分拨中心")) : QVariant()});
            ++counts.bigGoods;

            // About half of the big-goods fees are booked to the sending site's balance, and
            // the dispatch fees of most posted records to the dispatch site's.
            if (rnd.chance(50)) {
                // The booking is dated an hour after sending, but never later than now.
                server.execute(QStringLiteral("insert into TAB_BALANCE_DETAIL (BILL_CODE, SITE_NAME, BALANCE_TYPE, "
                                              "BALANCE_MONEY, BALANCE_DATE) values (?, ?, ?, ?, ?)"),
                               {bill, sendSite, QStringLiteral("大货费"), bigFee, qMin(sent.addSecs(3600), now)});
                ++counts.balances;
            }
            if (posted && rnd.chance(70)) {
                // It is dated at the signature, which is already past because only signed bills
                // are posted.
                server.execute(QStringLiteral("insert into TAB_BALANCE_DETAIL (BILL_CODE, SITE_NAME, BALANCE_TYPE, "
                                              "BALANCE_MONEY, BALANCE_DATE) values (?, ?, ?, ?, ?)"),
                               {bill, dispatchSite, QStringLiteral("大货费"), dispatchFee, signedAt});
                ++counts.balances;
            }
        }
        // These helpers add their rows in the same transaction. The query records' count is added
        // to the big-goods count.
        populatePrepaidAndDispatchDemo(server, now, counts);
        populateCenterDesk(server, now, counts);
        counts.bigGoods += DemoQueryRecords::populate(server, now);
        tx.commit();
    }
    return counts;
}

} // namespace kv
