/*
 * Scans a select's text once, skipping quoted literals (with doubled quotes), block comments and
 * line comments, and tracks parenthesis depth. It returns the first word after a FROM at depth
 * zero, or empty when that FROM is followed by a parenthesis or there is no such FROM.
 */
#include "data/SqlTableName.h"

namespace kv {

QString outerTableName(const QString &sql)
{
    const int n = int(sql.size());
    int depth = 0;
    bool afterFrom = false;
    for (int i = 0; i < n;) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'')) { // string literal, '' inside
            for (++i; i < n; ++i)
                if (sql[i] == QLatin1Char('\'')) {
                    if (i + 1 < n && sql[i + 1] == QLatin1Char('\''))
                        ++i;
                    else
                        break;
                }
            // Steps past the closing quote; an unclosed literal runs to the end of the text and
            // the scan ends with an empty result.
            ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const int end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            const int end = sql.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char('(')) {
            // Once a FROM has been seen, the first parenthesis means the source is a sub-select or
            // list, so there is no single table.
            if (afterFrom)
                return {}; // FROM a sub-select: no single table
            ++depth;
            ++i;
        } else if (c == QLatin1Char(')')) {
            --depth;
            ++i;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            // Dots are part of the word, so "select a from s.tab" returns "s.tab" whole.
            int j = i;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_') ||
                             sql[j] == QLatin1Char('.') || sql[j] == QLatin1Char('$') ||
                             sql[j] == QLatin1Char('#')))
                ++j;
            const QString word = sql.mid(i, j - i);
            if (afterFrom)
                return word;
            // A FROM inside parentheses belongs to a sub-select and is ignored, so "select x from
            // t1 where y in (select z from t2)" gives "t1".
            if (depth == 0 && word.compare(QLatin1String("from"), Qt::CaseInsensitive) == 0)
                afterFrom = true;
            i = j;
        } else {
            ++i;
        }
    }
    return {};
}

} // namespace kv
