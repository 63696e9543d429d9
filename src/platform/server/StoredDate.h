#pragma once

#include <QDateTime>
#include <QString>

namespace kv {

// The form every server engine of ours stores and reads a date in: "yyyy-MM-dd hh:mm:ss", local
// time, whole seconds.

// True for exactly the stored form.
bool isStoredDateText(const QString &text);

// Reads the stored form, also with the time cut short ("yyyy-MM-dd", "yyyy-MM-dd hh:mm"), a "T"
// between date and time, or fractions of a second. Invalid when the text is none of these.
QDateTime parseStoredDate(const QString &text);

// Writes the stored form of a date and time, in local time, into out (20 bytes with the
// terminating zero). Uploads write several dates per row, so this stays off the formatting
// machinery.
void formatStoredDate(const QDateTime &value, char *out);

} // namespace kv
