#include "DemoData.h"

#include <QHash>
#include <cmath>
#include <limits>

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
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return n <= 0 ? 0 : int(next() % quint64(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T> const T &pick(const QVector<T> &v) { return v.at(below(int(v.size()))); }
    const QString &pick(const QStringList &v) { return v.at(below(int(v.size()))); }

private:
    quint64 m_state;
};

struct Region {
    QString financeCenter;
    QString areaCode;
    QStringList transits;   // where its goods are sorted, the main one first
    QStringList firstLevel; // its first-level sites
};

const QVector<Region> &regions()
{
    static const QVector<Region> r{
        {QStringLiteral("上海财务中心"), QStringLiteral("021"),
         {QStringLiteral("上海分拨中心"), QStringLiteral("上海航空部")},
         {QStringLiteral("上海浦东新区"), QStringLiteral("上海闵行区"), QStringLiteral("上海松江区"),
          QStringLiteral("上海嘉定区"), QStringLiteral("上海宝山区"), QStringLiteral("上海青浦区"),
          QStringLiteral("上海徐汇区"), QStringLiteral("上海普陀区")}},
        {QStringLiteral("杭州财务中心"), QStringLiteral("571"),
         {QStringLiteral("杭州中转站"), QStringLiteral("杭州中转"), QStringLiteral("杭州中转仓"),
          QStringLiteral("嘉兴中转站"), QStringLiteral("金华中转站")},
         {QStringLiteral("杭州西湖区"), QStringLiteral("杭州拱墅区"), QStringLiteral("杭州滨江区"),
          QStringLiteral("杭州萧山区"), QStringLiteral("杭州余杭区"), QStringLiteral("嘉兴南湖区"),
          QStringLiteral("金华婺城区"), QStringLiteral("义乌市")}},
        {QStringLiteral("南京财务中心"), QStringLiteral("025"),
         {QStringLiteral("南京中转"), QStringLiteral("淮安中转站")},
         {QStringLiteral("南京鼓楼区"), QStringLiteral("南京玄武区"), QStringLiteral("南京江宁区"),
          QStringLiteral("南京浦口区"), QStringLiteral("南京栖霞区"), QStringLiteral("淮安清江浦区")}},
        {QStringLiteral("苏州财务中心"), QStringLiteral("512"),
         {QStringLiteral("无锡中转站")},
         {QStringLiteral("苏州姑苏区"), QStringLiteral("苏州工业园区"), QStringLiteral("苏州吴中区"),
          QStringLiteral("昆山市"), QStringLiteral("无锡梁溪区"), QStringLiteral("无锡新吴区")}},
        {QStringLiteral("温州财务中心"), QStringLiteral("577"),
         {QStringLiteral("温州中转站"), QStringLiteral("临海中转站")},
         {QStringLiteral("温州鹿城区"), QStringLiteral("温州瓯海区"), QStringLiteral("瑞安市"),
          QStringLiteral("乐清市"), QStringLiteral("台州椒江区"), QStringLiteral("临海市")}},
        {QStringLiteral("合肥财务中心"), QStringLiteral("551"),
         {},
         {QStringLiteral("合肥蜀山区"), QStringLiteral("合肥包河区"), QStringLiteral("合肥庐阳区"),
          QStringLiteral("芜湖镜湖区"), QStringLiteral("蚌埠蚌山区")}},
        {QStringLiteral("福州财务中心"), QStringLiteral("591"),
         {QStringLiteral("福州中转")},
         {QStringLiteral("福州鼓楼区"), QStringLiteral("福州仓山区"), QStringLiteral("厦门思明区"),
          QStringLiteral("厦门湖里区"), QStringLiteral("泉州丰泽区")}},
        {QStringLiteral("南昌财务中心"), QStringLiteral("791"),
         {QStringLiteral("南昌中转")},
         {QStringLiteral("南昌东湖区"), QStringLiteral("南昌西湖区"), QStringLiteral("南昌青山湖区"),
          QStringLiteral("九江浔阳区"), QStringLiteral("赣州章贡区")}},
    };
    return r;
}

// Goods of a region without a transit center of its own are sorted at Nanjing.
QStringList transitsOf(const Region &r)
{
    return r.transits.isEmpty() ? QStringList{QStringLiteral("南京中转")} : r.transits;
}

const QString kLoginSite = QStringLiteral("上海浦东新区");
const QString kFirstLevel = QStringLiteral("一级网点");
const QString kSecondLevel = QStringLiteral("二级网点");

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

QVector<DemoSite> DemoData::siteNetwork()
{
    static const QStringList loginBranches{QStringLiteral("张江"), QStringLiteral("川沙"),
                                           QStringLiteral("周浦"), QStringLiteral("惠南")};
    static const QStringList branches{QStringLiteral("城东"), QStringLiteral("城西"), QStringLiteral("城南"),
                                      QStringLiteral("城北"), QStringLiteral("开发区"), QStringLiteral("工业园"),
                                      QStringLiteral("新城"), QStringLiteral("高新区")};
    QVector<DemoSite> sites;
    int siteIndex = 0;
    for (const Region &r : regions()) {
        sites.append({r.areaCode + QStringLiteral("000"), r.financeCenter, QStringLiteral("财务中心"),
                      QString(), r.financeCenter});
        for (int t = 0; t < r.transits.size(); ++t)
            sites.append({r.areaCode + QStringLiteral("9%1").arg(t + 1, 2, 10, QLatin1Char('0')),
                          r.transits.at(t), QStringLiteral("中转中心"), QString(), r.financeCenter});
        for (int i = 0; i < r.firstLevel.size(); ++i, ++siteIndex) {
            const QString name = r.firstLevel.at(i);
            const QString code = r.areaCode + QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
            sites.append({code + QLatin1Char('0'), name, kFirstLevel, QString(), r.financeCenter});
            const bool login = name == kLoginSite;
            const int count = login ? int(loginBranches.size()) : 3 + siteIndex % 2;
            for (int j = 0; j < count; ++j) {
                const QString branch = login ? loginBranches.at(j)
                                             : branches.at((siteIndex * 3 + j) % branches.size());
                sites.append({code + QString::number(j + 1), name + branch, kSecondLevel, name,
                              r.financeCenter});
            }
        }
    }
    return sites;
}

QStringList DemoData::transitCenters()
{
    QStringList out;
    for (const Region &r : regions())
        out << r.transits;
    return out;
}

QVector<TariffRow> DemoData::tariff()
{
    const double open = std::numeric_limits<double>::infinity();
    return {
        {QStringLiteral("中心大货费"), QString(), 30, 80, 15, 0.30},
        {QStringLiteral("中心大货费"), QString(), 80, 200, 30, 0.40},
        {QStringLiteral("中心大货费"), QString(), 200, open, 78, 0.50},
        {QStringLiteral("大货费"), QString(), 30, 80, 20, 0.50},
        {QStringLiteral("大货费"), QString(), 80, 200, 45, 0.60},
        {QStringLiteral("大货费"), QString(), 200, open, 117, 0.70},
        {QStringLiteral("大货派件费"), QString(), 30, 100, 10, 0.20},
        {QStringLiteral("大货派件费"), QString(), 100, open, 24, 0.25},
        {QStringLiteral("派件大货费"), QString(), 30, 100, 10, 0.20},
        {QStringLiteral("派件大货费"), QString(), 100, open, 24, 0.25},
        // Finance centers with terms of their own.
        {QStringLiteral("中心大货费"), QStringLiteral("温州财务中心"), 30, open, 12, 0.25},
        {QStringLiteral("大货费"), QStringLiteral("福州财务中心"), 80, open, 40, 0.55},
        {QStringLiteral("大货派件费"), QStringLiteral("南昌财务中心"), 30, open, 8, 0.18},
        {QStringLiteral("派件大货费"), QStringLiteral("南昌财务中心"), 30, open, 8, 0.18},
    };
}

void DemoData::applyLogin(HostSettings &settings)
{
    settings.employeeName = QStringLiteral("王建国");
    settings.employeeCode = QStringLiteral("0210101");
    settings.site = kLoginSite;
    settings.ownerSite = kLoginSite;
    settings.financeCenter = QStringLiteral("上海财务中心");
    settings.online = true;
}

bool DemoData::isPopulated(ServerConnection &server)
{
    const ResultSet r = server.open(QStringLiteral("select count(*) as N from TAB_SITE"));
    return !r.rows.isEmpty() && r.rows.first().value(0).toLongLong() > 0;
}

DemoCounts DemoData::populate(ServerConnection &server, const QDateTime &now)
{
    DemoCounts counts;
    const QVector<DemoSite> sites = siteNetwork();
    const QVector<TariffRow> rates = tariff();

    QHash<QString, DemoSite> byName;
    QHash<QString, QString> centers;
    QHash<QString, const Region *> regionOf; // finance center -> region
    for (const Region &r : regions())
        regionOf.insert(r.financeCenter, &r);
    QVector<DemoSite> senders; // first- and second-level sites
    QVector<DemoSite> homeSites; // the login site and its second-level sites
    for (const DemoSite &s : sites) {
        byName.insert(s.name, s);
        centers.insert(s.name, s.financeCenter);
        if (s.type == kFirstLevel || s.type == kSecondLevel) {
            senders << s;
            if (s.name == kLoginSite || s.superiorSite == kLoginSite)
                homeSites << s;
        }
    }
    PriceService prices;
    prices.setTariff(rates);
    prices.setSiteFinanceCenters(centers);

    auto firstLevelOf = [&](const DemoSite &s) { return s.type == kSecondLevel ? s.superiorSite : s.name; };

    {
        ServerTransaction tx(server);
        for (const DemoSite &s : sites) {
            server.execute(QStringLiteral("insert into TAB_SITE (SITE_CODE, SITE_NAME, TYPE, SUPERIOR_SITE, "
                                          "SUPERIOR_FINANCE_CENTER) values (?, ?, ?, ?, ?)"),
                           {s.code, s.name, s.type, s.superiorSite.isEmpty() ? QVariant() : QVariant(s.superiorSite),
                            s.financeCenter});
            ++counts.sites;
        }
        for (const TariffRow &t : rates) {
            server.execute(QStringLiteral("insert into TAB_TARIFF (FEE_NAME, FINANCE_CENTER, WEIGHT_FROM, "
                                          "WEIGHT_TO, BASE_AMOUNT, AMOUNT_PER_KG) values (?, ?, ?, ?, ?, ?)"),
                           {t.feeName, t.financeCenter.isEmpty() ? QVariant() : QVariant(t.financeCenter),
                            t.weightFrom, std::isinf(t.weightTo) ? QVariant() : QVariant(t.weightTo),
                            t.baseAmount, t.amountPerKg});
            ++counts.tariffRows;
        }

        Random rnd(20240601);
        // `other` is the courier of a pick-up or dispatch scan, the previous or next station of
        // an arrival or departure scan.
        auto scan = [&](const char *table, int &counter, const QString &bill, const QDateTime &at,
                        const QString &site, const QString &other, bool courier) {
            if (at > now)
                return false;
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
        const qint64 todaySpan = todayOpen.secsTo(now) - 300;
        const int bills = 480;
        for (int i = 0; i < bills; ++i) {
            const QString bill = QString::number(668800000000LL + qint64(i) * 1373 + 11);
            // A fair share of the traffic starts or ends at the login site's own network, so the
            // site-side windows show rows at once.
            const DemoSite sender = rnd.chance(30) ? rnd.pick(homeSites) : rnd.pick(senders);
            DemoSite receiver = rnd.chance(25) ? rnd.pick(homeSites) : rnd.pick(senders);
            while (firstLevelOf(receiver) == firstLevelOf(sender))
                receiver = rnd.pick(senders);
            const QString sendSite = firstLevelOf(sender);
            const QString dispatchSite = firstLevelOf(receiver);

            QDateTime sent;
            if (todaySpan > 0 && rnd.chance(35)) {
                sent = todayOpen.addSecs(rnd.below(int(qMin<qint64>(todaySpan, 12 * 3600))));
            } else {
                const int daysBack = 1 + rnd.below(9);
                sent = QDateTime(now.date().addDays(-daysBack), QTime(8, 0)).addSecs(rnd.below(12 * 3600));
            }
            const Region *from = regionOf.value(sender.financeCenter);
            const Region *to = regionOf.value(receiver.financeCenter);
            const QString transitOut = rnd.pick(transitsOf(*from));
            const QString transitIn = rnd.pick(transitsOf(*to));

            scan("TAB_SCAN_REC", counts.scansRec, bill, sent.addSecs(-1800), sender.name, rnd.pick(people()), true);
            scan("TAB_SCAN_SEND", counts.scansSend, bill, sent.addSecs(3600), sender.name, transitOut, false);
            QDateTime at = sent.addSecs(6 * 3600 + rnd.below(3600));
            scan("TAB_SCAN_COME", counts.scansCome, bill, at, transitOut, sender.name, false);
            scan("TAB_SCAN_SEND", counts.scansSend, bill, at.addSecs(2 * 3600), transitOut, transitIn, false);
            if (transitIn != transitOut) {
                at = at.addSecs(12 * 3600 + rnd.below(3600));
                scan("TAB_SCAN_COME", counts.scansCome, bill, at, transitIn, transitOut, false);
                scan("TAB_SCAN_SEND", counts.scansSend, bill, at.addSecs(2 * 3600), transitIn, receiver.name, false);
            }
            at = at.addSecs(8 * 3600 + rnd.below(3600));
            scan("TAB_SCAN_COME", counts.scansCome, bill, at, receiver.name, transitIn, false);
            const QDateTime dispatched = at.addSecs(3600 + rnd.below(1800));
            const bool onDispatch = scan("tab_scan_disp", counts.scansDisp, bill, dispatched, receiver.name,
                                         rnd.pick(people()), true);
            const QDateTime signedAt = dispatched.addSecs(3 * 3600 + rnd.below(3 * 3600));
            bool isSigned = false;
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
            const int typeRoll = rnd.below(10);
            const QString type = typeRoll < 7 ? QStringLiteral("超重")
                                 : typeRoll < 9 ? QStringLiteral("超长") : QStringLiteral("超体积");
            const double weight = type == QStringLiteral("超重") ? 80.5 + rnd.below(2200) / 10.0
                                                                 : 31 + rnd.below(900) / 10.0;
            const int pieces = 1 + (rnd.chance(30) ? rnd.below(3) + 1 : 0);
            QString subs;
            for (int p = 1; p < pieces; ++p)
                subs += QLatin1Char(';') + bill + QLatin1Char('-') + QString::number(p);
            if (!subs.isEmpty())
                subs += QLatin1Char(';');
            const QString sendCenter = prices.financeCenterOf(sendSite);
            const QString dispatchCenter = prices.financeCenterOf(dispatchSite);
            const double centerFee = prices.price(QStringLiteral("中心大货费"), weight, sendCenter);
            const double bigFee = type == QStringLiteral("超重")
                ? prices.price(QStringLiteral("大货费"), weight, sendCenter) : 50.0;
            const bool posted = isSigned && rnd.chance(40);
            const double dispatchFee = posted ? prices.price(QStringLiteral("大货派件费"), weight, dispatchCenter) : 0.0;
            const QString street = rnd.pick(streets());
            const int houseNumber = 1 + rnd.below(300);
            const QString address = receiver.name + street + QString::number(houseNumber) + QStringLiteral("号");
            const QString clerk = rnd.pick(people());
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
                server.execute(QStringLiteral("insert into TAB_BALANCE_DETAIL (BILL_CODE, SITE_NAME, BALANCE_TYPE, "
                                              "BALANCE_MONEY, BALANCE_DATE) values (?, ?, ?, ?, ?)"),
                               {bill, sendSite, QStringLiteral("大货费"), bigFee, qMin(sent.addSecs(3600), now)});
                ++counts.balances;
            }
            if (posted && rnd.chance(70)) {
                server.execute(QStringLiteral("insert into TAB_BALANCE_DETAIL (BILL_CODE, SITE_NAME, BALANCE_TYPE, "
                                              "BALANCE_MONEY, BALANCE_DATE) values (?, ?, ?, ?, ?)"),
                               {bill, dispatchSite, QStringLiteral("大货费"), dispatchFee, signedAt});
                ++counts.balances;
            }
        }
        populatePrepaidAndDispatchDemo(server, now, counts);
        populateCenterDesk(server, now, counts);
        counts.bigGoods += DemoQueryRecords::populate(server, now);
        tx.commit();
    }
    return counts;
}

} // namespace kv
