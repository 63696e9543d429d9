#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include "PriceService.h"

namespace kv {

class ServerConnection;
struct HostSettings;

struct DemoSite {
    QString code;
    QString name;
    QString type;          // "财务中心", "中转中心", "一级网点", "二级网点"
    QString superiorSite;  // the first-level site of a second-level site
    QString financeCenter; // SUPERIOR_FINANCE_CENTER
};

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

// The demo workspace: a courier network in East China (finance centers, the transit centers
// whose scans time a waybill's first arrival, first-level sites and the second-level sites
// under them), waybills moving through it with their pick-up, departure, arrival and dispatch
// scans and signatures, big-goods records with balance rows, and a tariff. The same inputs
// give the same rows.
class DemoData {
public:
    static QVector<DemoSite> siteNetwork();
    // The transit centers that the entry windows' first-scan lookup names, once each.
    static QStringList transitCenters();
    static QVector<TariffRow> tariff();

    // The demo's login: a clerk of a first-level site.
    static void applyLogin(HostSettings &settings);

    // Whether the server already holds a demo workspace (its site table is filled).
    static bool isPopulated(ServerConnection &server);
    // Fills the server, whose schema is in place, in one transaction. Everything happens
    // before `now`; the dates spread over the ten days up to it, a third of them today.
    static DemoCounts populate(ServerConnection &server, const QDateTime &now);
};

} // namespace kv
