#pragma once

#include <QDateTime>
#include <QString>

namespace kv {

// The time that goes into records: the server's date, hour and minute (the host main window's
// ServerDateTime) with the workstation's current second; milliseconds are zero. Raises kv::Error
// when the host has no valid server time.
QDateTime ServerNow();
// The same composition for given clocks.
QDateTime serverNowFrom(const QDateTime &serverTime, const QTime &workstationTime);

// Checks a typed date range; answers true when it is NOT acceptable: a text that is not a
// date-time, a start later than the end, or more than maxDays whole days (counted in whole
// seconds) between them. With showMessage the reason is shown in a message box.
bool CheckDateRange(const QString &startText, const QString &endText, int maxDays, bool showMessage);

// The texts query windows start their date boxes with: the workstation's date followed by
// " 00:00:00" and " 23:59:59".
struct DayBounds {
    QString start;
    QString end;
};
// Today's bounds on the workstation clock (never the server's).
DayBounds todayBounds();
DayBounds dayBoundsOf(const QDate &day);

} // namespace kv
