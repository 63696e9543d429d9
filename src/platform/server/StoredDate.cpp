/*
 * Converts between QDateTime and the stored text "yyyy-MM-dd hh:mm:ss". isStoredDateText checks
 * that exact shape, parseStoredDate also reads shorter or fractional forms, and formatStoredDate
 * writes into a caller's buffer, all by fixed character positions.
 */
#include "server/StoredDate.h"

#include <QDate>
#include <QTime>
#include <algorithm>

namespace kv {

namespace {

// Reads count decimal digits from pos, or -1 at the first non-digit; callers test the length
// first, so every index stays in range.
int digitsAt(const QString &t, int pos, int count)
{
    int v = 0;
    for (int i = pos; i < pos + count; ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

} // namespace

bool isStoredDateText(const QString &t)
{
    // Checks the shape only: "9999-99-99 99:99:99" passes, since no field is range-checked.
    return t.size() == 19 && t[4] == u'-' && t[7] == u'-' && t[10] == u' ' && t[13] == u':'
           && t[16] == u':' && digitsAt(t, 0, 4) >= 0 && digitsAt(t, 5, 2) >= 0
           && digitsAt(t, 8, 2) >= 0 && digitsAt(t, 11, 2) >= 0 && digitsAt(t, 14, 2) >= 0
           && digitsAt(t, 17, 2) >= 0;
}

QDateTime parseStoredDate(const QString &t)
{
    if (t.size() < 10 || t[4] != u'-' || t[7] != u'-')
        return {};
    // A -1 from a non-digit makes the QDate invalid, so bad characters fail here without a
    // separate test.
    const QDate date(digitsAt(t, 0, 4), digitsAt(t, 5, 2), digitsAt(t, 8, 2));
    if (!date.isValid())
        return {};
    if (t.size() == 10)
        return QDateTime(date, QTime(0, 0));
    if (t.size() < 16 || (t[10] != u' ' && t[10] != u'T') || t[13] != u':')
        return {};
    int second = 0, ms = 0;
    if (t.size() > 16) {
        if (t.size() < 19 || t[16] != u':')
            return {};
        second = digitsAt(t, 17, 2);
        if (t.size() > 19) {
            if (t[19] != u'.' || t.size() == 20)
                return {};
            // Fractions become milliseconds: ".5" reads 5, then 50, then 500. Digits past the
            // third are checked and dropped.
            const int fraction = int(t.size()) - 20;
            ms = digitsAt(t, 20, std::min(fraction, 3));
            for (int i = fraction; i < 3; ++i)
                ms *= 10;
            for (int i = 23; i < t.size(); ++i)
                if (!t[i].isDigit())
                    return {};
        }
    }
    const QTime time(digitsAt(t, 11, 2), digitsAt(t, 14, 2), second, ms);
    if (!time.isValid())
        return {};
    return QDateTime(date, time);
}

void formatStoredDate(const QDateTime &value, char *out)
{
    const QDateTime local = value.timeSpec() == Qt::LocalTime ? value : value.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    auto put = [](char *p, int v, int width) {
        for (int i = width - 1; i >= 0; --i, v /= 10)
            p[i] = char('0' + v % 10);
    };
    int year = 0, month = 0, day = 0;
    d.getDate(&year, &month, &day); // one calendar conversion, not one per part
    // The clamp keeps the year to four digits, so nothing is written past index 19; milliseconds
    // are dropped.
    put(out, std::clamp(year, 0, 9999), 4);
    out[4] = '-';
    put(out + 5, month, 2);
    out[7] = '-';
    put(out + 8, day, 2);
    out[10] = ' ';
    put(out + 11, t.hour(), 2);
    out[13] = ':';
    put(out + 14, t.minute(), 2);
    out[16] = ':';
    put(out + 17, t.second(), 2);
    out[19] = '\0';
}

} // namespace kv
