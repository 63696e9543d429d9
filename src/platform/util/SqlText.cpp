#include "util/SqlText.h"

namespace kv {

QString sqlQuote(const QString &text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += QLatin1Char('\'');
    for (const QChar c : text) {
        // A NUL ends the statement text for the engines (the rest of the literal and of the
        // statement would be cut off): no typed value can carry one, so it is left out.
        if (c.isNull())
            continue;
        if (c == QLatin1Char('\''))
            quoted += QLatin1Char('\'');
        quoted += c;
    }
    quoted += QLatin1Char('\'');
    return quoted;
}

} // namespace kv
