#pragma once

#include <QDateTime>
#include <QStringList>

namespace kv {

class ServerConnection;

// Demo records for the sending-side, dispatch-side and center queries of the demo login
// (上海浦东新区, a first-level site of 上海财务中心), sent today and yesterday, so that each window
// finds rows by today's dates and by these waybill numbers:
//   668899000001  sent by the login site            sending side, center
//   668899000002  entered by its site 上海浦东新区川沙  sending side (also for that second-level login)
//   668899000003  to the login site, branch 张江      dispatch side, center
//   668899000004  to the login site itself (yesterday) dispatch side, center
//   668899000005  between two other centers          dispatch side by number only
struct DemoQueryRecords {
    static QStringList billCodes();
    // Adds the records with their pick-up and dispatch scans; returns the number of big-goods
    // records added. Runs inside the demo's filling transaction.
    static int populate(ServerConnection &server, const QDateTime &now);
};

// Big-goods records in bulk, so a large query can be tried: generated records sent in the 30 days
// before `now`, each sent from or dispatched to a site of 上海财务中心, numbered 6677xxxxxxxx.
// Adds only what is missing for `count` such records to exist; returns the number added. Runs
// in one transaction of its own.
int addBulkBigGoods(ServerConnection &server, int count, const QDateTime &now);

} // namespace kv
