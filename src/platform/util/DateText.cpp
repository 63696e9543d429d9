#include "util/DateText.h"

#include <QRegularExpression>

#include "util/Error.h"

namespace kv {

QString formatDateTime(const QDateTime &value)
{
    return value.isValid() ? value.toString(QString::fromLatin1(kDateTimeFormat)) : QString();
}

QString formatDate(const QDate &value)
{
    return value.isValid() ? value.toString(QString::fromLatin1(kDateFormat)) : QString();
}

QDateTime parseDateTime(const QString &text)
{
    // One pattern instead of a list of formats: it takes one- and two-digit parts and checks the
    // calendar through QDate/QTime, so "2024-02-30" is refused rather than rolled over.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:[ T](\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3})\d*)?)?)?$)"));
    const QString simplified = text.simplified();
    const QRegularExpressionMatch m = pattern.match(simplified);
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return {};
    QTime time(0, 0);
    if (m.capturedLength(4) > 0) {
        int msec = 0;
        if (m.capturedLength(7) > 0) {
            // ".5" is half a second, not five milliseconds.
            msec = m.captured(7).leftJustified(3, QLatin1Char('0')).toInt();
        }
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                     m.capturedLength(6) > 0 ? m.captured(6).toInt() : 0, msec);
        if (!time.isValid())
            return {};
    }
    return QDateTime(date, time);
}

QDateTime textToDateTime(const QString &text)
{
    const QDateTime value = parseDateTime(text);
    if (!value.isValid())
        throw Error(QStringLiteral("'%1' 不是有效的日期时间").arg(text));
    return value;
}

} // namespace kv
