#include "util/SqlText.h"

namespace kv {

namespace {

void appendQuoted(QString &out, const QString &text)
{
    out += QLatin1Char('\'');
    for (const QChar c : text) {
        // A NUL ends the statement text for the engines (the rest of the literal and of the
        // statement would be cut off): no typed value can carry one, so it is left out.
        if (c.isNull())
            continue;
        if (c == QLatin1Char('\''))
            out += QLatin1Char('\'');
        out += c;
    }
    out += QLatin1Char('\'');
}

} // namespace

QString sqlQuote(const QString &text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    appendQuoted(quoted, text);
    return quoted;
}

void appendSqlQuotedList(QString &out, const QStringList &texts)
{
    qsizetype room = out.size();
    for (const QString &t : texts)
        room += t.size() + 3;
    out.reserve(room);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i)
            out += QLatin1Char(',');
        appendQuoted(out, texts[i]);
    }
}

} // namespace kv
