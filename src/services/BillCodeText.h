#pragma once

#include <QString>
#include <QStringList>

namespace kv {

// Plain text helpers for lists of waybill numbers typed, scanned or pasted one per line; shared
// by the waybill-number input list and the entry rules, neither of which needs a widget for them.

// The lines of a memo text: CR LF, LF and a lone CR each end a line; an empty last line after a
// final line break does not count.
QStringList billCodeLines(const QString &text);

// The IN list of the given lines, last line first, each an apostrophe-quoted literal.
QString billCodeInList(const QStringList &lines);

} // namespace kv
