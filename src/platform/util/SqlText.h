#pragma once

#include <QString>
#include <QStringList>

#include "util/platform_export.h"

namespace kv {

// The only way typed or pasted text may enter SQL text: an apostrophe-quoted literal with every
// inner apostrophe doubled (O'Brien -> 'O''Brien'). Works for the staging store, the embedded
// server and PostgreSQL alike. A NUL character, which no engine takes inside statement text, is
// left out.
KV_PLATFORM_EXPORT QString sqlQuote(const QString &text);
// The texts as literals separated by commas ('a','b','c'), appended to out: the list of an IN
// condition, made in one buffer.
KV_PLATFORM_EXPORT void appendSqlQuotedList(QString &out, const QStringList &texts);

} // namespace kv
