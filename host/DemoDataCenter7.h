#pragma once

#include <QDateTime>

namespace kv {

class ServerConnection;
struct DemoCounts;

// The transfer center's desk in the demo: yesterday's big goods of the Shanghai finance center,
// signed for and not yet posted, ready for the center edit window (re-price a day, delete a
// record) and for batch accounting (post the day's signed-for goods). Among them one signed by a
// second-level site, one signed at a pick-up point the site list does not know, and a few not
// signed yet. Runs inside the demo's transaction.
void populateCenterDesk(ServerConnection &server, const QDateTime &now, DemoCounts &counts);

} // namespace kv
