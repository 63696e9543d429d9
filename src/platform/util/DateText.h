#pragma once

#include <QDateTime>
#include <QString>

#include "util/platform_export.h"

namespace kv {

// Date-time texts in the workstation format, the form in which date boxes show times, query
// windows splice them into to_date('…','yyyy-mm-dd hh24:mi:ss') and the staging store keeps them.
inline constexpr const char *kDateTimeFormat = "yyyy-MM-dd hh:mm:ss";
inline constexpr const char *kDateFormat = "yyyy-MM-dd";

// "2024-03-05 08:07:06"; empty text for an invalid date-time.
KV_PLATFORM_EXPORT QString formatDateTime(const QDateTime &value);
// "2024-03-05"; empty text for an invalid date.
KV_PLATFORM_EXPORT QString formatDate(const QDate &value);

// Reads a date-time typed or stored in the workstation format, local time. Accepted: the full
// form, the form without seconds, a date alone (midnight), one- or two-digit month, day and time
// parts, "/" as date separator, a "T" between date and time, and fractional seconds. Blanks
// around the text and runs of blanks inside it do not matter. Returns an invalid QDateTime
// when the text is not a date-time.
KV_PLATFORM_EXPORT QDateTime parseDateTime(const QString &text);

// As parseDateTime, but text that is not a date-time raises kv::Error naming it.
KV_PLATFORM_EXPORT QDateTime textToDateTime(const QString &text);

} // namespace kv
