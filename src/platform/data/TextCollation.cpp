/*
 * Orders texts by the collation of one process-wide locale, using QCollator objects that are built
 * lazily and rebuilt after the locale changes. collateTexts compares two texts directly.
 * collationRanks turns a whole column into integer ranks, so a later sort compares ints instead of
 * collating text.
 */
#include "data/TextCollation.h"

#include <QCollator>
#include <QHash>
#include <algorithm>
#include <memory>
#include <numeric>

namespace kv {

namespace {

// The single shared state: the locale and one collator per case mode, empty until first use.
struct CollationState {
    QLocale locale{QLocale::Chinese, QLocale::China};
    std::unique_ptr<QCollator> caseSensitive;
    std::unique_ptr<QCollator> caseInsensitive;
};

CollationState &state()
{
    static CollationState s;
    return s;
}

// The collators are made once per locale: making one loads the locale's rules.
const QCollator &collator(bool caseInsensitive)
{
    // Picks the slot for the requested case mode. A slot emptied by setTextCollationLocale is
    // rebuilt here with the current locale.
    CollationState &s = state();
    std::unique_ptr<QCollator> &c = caseInsensitive ? s.caseInsensitive : s.caseSensitive;
    if (!c) {
        c = std::make_unique<QCollator>(s.locale);
        c->setCaseSensitivity(caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        c->setNumericMode(false);
        c->setIgnorePunctuation(false);
    }
    return *c;
}

// Vacuously true for an empty text.
bool asciiDigitsOnly(QStringView text)
{
    for (QChar ch : text)
        if (ch.unicode() < u'0' || ch.unicode() > u'9')
            return false;
    return true;
}

} // namespace

void setTextCollationLocale(const QLocale &locale)
{
    CollationState &s = state();
    s.locale = locale;
    // Drops both collators so the next comparison builds new ones for the new locale.
    s.caseSensitive.reset();
    s.caseInsensitive.reset();
}

QLocale textCollationLocale() { return state().locale; }

int collateTexts(QStringView a, QStringView b, bool caseInsensitive)
{
    return collator(caseInsensitive).compare(a, b);
}

std::vector<int> collationRanks(const std::vector<QStringView> &texts, bool caseInsensitive)
{
    // Result sets repeat their texts (sites, centers, people): key the distinct ones only.
    std::vector<int> distinctOf(texts.size());
    std::vector<QStringView> distinct;
    QHash<QStringView, int> seen;
    seen.reserve(qsizetype(std::min<size_t>(texts.size(), 4096)));
    // Stays true only if every distinct text is ASCII digits. One non-digit text sends the whole
    // set through the collator.
    bool digitsOnly = true;
    for (size_t i = 0; i < texts.size(); ++i) {
        const auto it = seen.constFind(texts[i]);
        if (it != seen.constEnd()) {
            distinctOf[i] = *it;
            continue;
        }
        const int d = int(distinct.size());
        seen.insert(texts[i], d);
        distinct.push_back(texts[i]);
        distinctOf[i] = d;
        digitsOnly = digitsOnly && asciiDigitsOnly(texts[i]);
    }

    std::vector<int> order(distinct.size());
    std::iota(order.begin(), order.end(), 0);
    std::vector<int> rankOfDistinct(distinct.size());
    if (digitsOnly) {
        // Plain character order, so "10" ranks before "9".
        std::sort(order.begin(), order.end(), [&](int a, int b) { return distinct[a].compare(distinct[b]) < 0; });
        for (size_t r = 0; r < order.size(); ++r)
            rankOfDistinct[order[r]] = int(r); // distinct texts of digits are never equal
    } else {
        const QCollator &c = collator(caseInsensitive);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(distinct.size());
        for (QStringView t : distinct)
            keys.push_back(c.sortKey(t.toString()));
        // Example: texts {"b","a","b"} give distinct {"b","a"}, order [1,0], rankOfDistinct {1,0},
        // so the result is {1,0,1}.
        std::sort(order.begin(), order.end(), [&](int a, int b) { return keys[a].compare(keys[b]) < 0; });
        int rank = 0;
        for (size_t r = 0; r < order.size(); ++r) {
            // A rank advances only when neighbouring keys differ, so texts the collator holds
            // equal share one rank.
            if (r > 0 && keys[order[r - 1]].compare(keys[order[r]]) != 0)
                ++rank;
            rankOfDistinct[order[r]] = rank;
        }
    }

    std::vector<int> ranks(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        ranks[i] = rankOfDistinct[distinctOf[i]];
    return ranks;
}

} // namespace kv
