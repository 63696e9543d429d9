#pragma once

#include <QDateTime>

namespace kv {

class ServerConnection;
struct DemoCounts;

// Today's big goods around the demo login's own network, so that the not-yet-prepaid query and
// the goods-in-dispatch query show rows on their first query: records sent from and to the
// login site with and without balance rows (booked for the sender only, for both sites, or with
// a balance row of another type), and dispatch scans at the login site and its second-level
// sites of unposted, posted and unregistered waybills. Every time lies between the start of
// `now`'s day and `now`, or on the day before. Runs inside the caller's transaction.
void populatePrepaidAndDispatchDemo(ServerConnection &server, const QDateTime &now, DemoCounts &counts);

} // namespace kv
