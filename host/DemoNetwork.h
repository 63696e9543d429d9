#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "PriceService.h"

namespace kv {

struct DemoSite {
    QString code;
    QString name;
    QString type;          // "财务中心", "中转中心", "一级网点", "二级网点"
    QString superiorSite;  // the first-level site of a second-level site
    QString financeCenter; // SUPERIOR_FINANCE_CENTER
};

// What a demo workspace was filled with, by table.
struct DemoCounts {
    int sites = 0;
    int bigGoods = 0;
    int signs = 0;
    int scansCome = 0;
    int scansSend = 0;
    int scansRec = 0;
    int scansDisp = 0;
    int balances = 0;
    int tariffRows = 0;
};

// The courier network of the demo workspace and its tariff: the finance centers of East China,
// the transit centers whose scans time a waybill's first arrival, the first-level sites and the
// second-level sites under them. Every part of the demo (DemoData and the records it adds for
// the single windows) builds on these; they depend on nothing of the demo themselves.
class DemoNetwork {
public:
    // One finance center's region.
    struct Region {
        QString financeCenter;
        QString areaCode;
        QStringList transits;   // where its goods are sorted, the main one first
        QStringList firstLevel; // its first-level sites
    };
    static const QVector<Region> &regions();
    // Goods of a region without a transit center of its own are sorted at Nanjing.
    static QStringList transitsOf(const Region &region);

    // The first-level site the demo's clerk logs in at.
    static const QString &loginSite();

    static QVector<DemoSite> siteNetwork();
    static QVector<TariffRow> tariff();
};

} // namespace kv
