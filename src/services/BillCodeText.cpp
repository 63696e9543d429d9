#include "services/BillCodeText.h"

#include "util/SqlText.h"

namespace kv {

QStringList billCodeLines(const QString &text)
{
    // Lines end at CR LF, CR or LF; a last line left empty by a final break is no line.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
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
