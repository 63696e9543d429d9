#include "services/BillCodeText.h"

#include <QRegularExpression>

#include "util/SqlText.h"

namespace kv {

QStringList billCodeLines(const QString &text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineBreak);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString billCodeInList(const QStringList &lines)
{
    // Lines go in as they are (blanks kept, duplicates kept), but always as literals: a pasted
    // apostrophe cannot end the literal and change the statement.
    QString list;
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (!list.isEmpty())
            list += QLatin1Char(',');
        list += sqlQuote(lines[i]);
    }
    return QLatin1Char('(') + list + QLatin1Char(')');
}

} // namespace kv
