#include "services/DateServices.h"

#include "module/HostContext.h"
#include "ui/Dialogs.h"
#include "util/DateText.h"

namespace kv {

QDateTime serverNowFrom(const QDateTime &serverTime, const QTime &workstationTime)
{
    // Records take their date and minute from the server; the second comes from the
    // workstation, so rows written within one server minute still differ in time.
    const QString text = (serverTime.isValid() ? serverTime.toString(QStringLiteral("yyyy-MM-dd hh:mm"))
                                               : QString()) +
                         QLatin1Char(':') + QString::number(workstationTime.second());
    return textToDateTime(text);
}

QDateTime ServerNow()
{
    return serverNowFrom(hostServerDateTime(), QTime::currentTime());
}

namespace {

// Wall-clock milliseconds since the epoch, ignoring daylight-saving shifts: a range of 32 days
// on the calendar is 32 × 86400 seconds whatever the clocks did in between.
qint64 wallClockMsecs(const QDateTime &value)
{
    return QDateTime(value.date(), value.time(), Qt::UTC).toMSecsSinceEpoch();
}

} // namespace

bool CheckDateRange(const QString &startText, const QString &endText, int maxDays, bool showMessage)
{
    const auto refuse = [showMessage](const QString &text, const QString &caption) {
        if (showMessage)
            Dialogs::show(text, caption, Dialogs::Icon::Warning);
        return true;
    };
    const QDateTime start = parseDateTime(startText);
    const QDateTime end = parseDateTime(endText);
    if (!start.isValid() || !end.isValid())
        return refuse(QStringLiteral("详细：您所输入的日期时间错误！"), QStringLiteral("日期时间格式"));
    const qint64 startMs = wallClockMsecs(start), endMs = wallClockMsecs(end);
    if (startMs > endMs)
        return refuse(QStringLiteral("详细：结束日期不能比开始日期还早！"), QStringLiteral("日期时间错误"));
    const qint64 seconds = (endMs - startMs) / 1000;
    if (seconds > qint64(maxDays) * 86400)
        return refuse(QStringLiteral("详细：") + QStringLiteral("结束日期不能超过开始日期\"%1\"天！").arg(maxDays),
                      QStringLiteral("日期时间错误"));
    return false;
}

DayBounds dayBoundsOf(const QDate &day)
{
    const QString date = formatDate(day);
    return {date + QStringLiteral(" 00:00:00"), date + QStringLiteral(" 23:59:59")};
}

DayBounds todayBounds() { return dayBoundsOf(QDate::currentDate()); }

} // namespace kv
