#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include "DemoNetwork.h"

namespace kv {

class ServerConnection;
struct HostSettings;

// The demo workspace: the courier network of DemoNetwork, waybills moving through it with
// their pick-up, departure, arrival and dispatch scans and signatures, big-goods records with
// balance rows, and the tariff. The same inputs give the same rows.
class DemoData {
public:
    // The demo's login: a clerk of a first-level site.
    static void applyLogin(HostSettings &settings);

    // Whether the server already holds a demo workspace (its site table is filled).
    static bool isPopulated(ServerConnection &server);
    // Fills the server, whose schema is in place, in one transaction. Everything happens
    // before `now`; the dates spread over the ten days up to it, a third of them today.
    static DemoCounts populate(ServerConnection &server, const QDateTime &now);
};

} // namespace kv
