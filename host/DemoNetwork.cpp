/*
 * Defines the demo's fixed geography and tariff. regions() holds eight finance-center regions
 * built once; siteNetwork() expands them on each call into site rows whose codes derive from the
 * area code; tariff() returns the rows the demo's price services are given. Branch choice in
 * siteNetwork depends on a running count of first-level sites across regions, so the order of the
 * regions and of their first-level lists decides every second-level name and code.
 */
#include "DemoNetwork.h"

#include <limits>

namespace kv {

namespace {

const QString kFirstLevel = QStringLiteral("一级网点");
const QString kSecondLevel = QStringLiteral("二级网点");

} // namespace

const QVector<DemoNetwork::Region> &DemoNetwork::regions()
{
    // Built on the first call and kept for the program's life; callers get a reference to it.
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

QStringList DemoNetwork::transitsOf(const Region &r)
{
    // Only the 合肥财务中心 region has no transits, so its goods fall back to 南京中转.
    return r.transits.isEmpty() ? QStringList{QStringLiteral("南京中转")} : r.transits;
}

const QString &DemoNetwork::loginSite()
{
    static const QString site = QStringLiteral("上海浦东新区");
    return site;
}

QVector<DemoSite> DemoNetwork::siteNetwork()
{
    static const QStringList loginBranches{QStringLiteral("张江"), QStringLiteral("川沙"),
                                           QStringLiteral("周浦"), QStringLiteral("惠南")};
    static const QStringList branches{QStringLiteral("城东"), QStringLiteral("城西"), QStringLiteral("城南"),
                                      QStringLiteral("城北"), QStringLiteral("开发区"), QStringLiteral("工业园"),
                                      QStringLiteral("新城"), QStringLiteral("高新区")};
    QVector<DemoSite> sites;
    // Counts first-level sites over all regions, not per region; it drives the branch count and
    // the branch names below.
    int siteIndex = 0;
    for (const Region &r : regions()) {
        // A finance center is a site of its own, coded area code + "000" (021000 for Shanghai),
        // and is its own finance center.
        sites.append({r.areaCode + QStringLiteral("000"), r.financeCenter, QStringLiteral("财务中心"),
                      QString(), r.financeCenter});
        // Transit codes are the area code, a 9 and a two-digit index: 021901, 021902.
        for (int t = 0; t < r.transits.size(); ++t)
            sites.append({r.areaCode + QStringLiteral("9%1").arg(t + 1, 2, 10, QLatin1Char('0')),
                          r.transits.at(t), QStringLiteral("中转中心"), QString(), r.financeCenter});
        for (int i = 0; i < r.firstLevel.size(); ++i, ++siteIndex) {
            const QString name = r.firstLevel.at(i);
            // The first-level code is the area code plus a two-digit index, and the site itself
            // adds 0: 上海浦东新区 gives 02101 and then 021010, and its second-level sites add 1 to 4,
            // as in 021011.
            const QString code = r.areaCode + QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
            sites.append({code + QLatin1Char('0'), name, kFirstLevel, QString(), r.financeCenter});
            const bool login = name == loginSite();
            // The login site gets its four named branches; every other first-level site gets 3 or
            // 4 by the parity of siteIndex, so 上海闵行区 at index 1 gets 4.
            const int count = login ? int(loginBranches.size()) : 3 + siteIndex % 2;
            for (int j = 0; j < count; ++j) {
                // Branch names rotate through the eight suffixes: 上海闵行区 (index 1) starts at
                // position 3 and gets 城北, 开发区, 工业园 and 新城, named 上海闵行区城北 and so on.
                const QString branch = login ? loginBranches.at(j)
                                             : branches.at((siteIndex * 3 + j) % branches.size());
                sites.append({code + QString::number(j + 1), name + branch, kSecondLevel, name,
                              r.financeCenter});
            }
        }
    }
    return sites;
}

QVector<TariffRow> DemoNetwork::tariff()
{
    // The last general row of each fee type ends at infinity, after the chain 30-80-200 or 30-100.
    const double open = std::numeric_limits<double>::infinity();
    // General rows have an empty finance center, and the three centers named below have rows of
    // their own; 大货派件费 and 派件大货费 share the same values.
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

} // namespace kv
