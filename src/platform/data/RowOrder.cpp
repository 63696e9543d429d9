/*
 * Orders values and rows for filters and sorting. compareValues is the general rule for two
 * values, and compareRows adds collation for pairs of texts. sortSlots stably sorts a list of row
 * slots. With one to three keys it turns each key into a double, replacing texts with collation
 * ranks, and sorts small packed records. With more keys it compares the rows themselves, using
 * collation ranks made beforehand for texts.
 */
#include "data/RowOrder.h"

#include "data/TextCollation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

namespace kv {

// Bool counts as numeric, so true compares as 1.
static bool isNumeric(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

int compareValues(const QVariant &a, const QVariant &b, bool caseInsensitive)
{
    // Nulls come first: null against 5 gives -1, and two nulls are equal.
    const bool an = !a.isValid() || a.isNull(), bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    // Mixed numeric types compare as doubles: qlonglong 2 and double 2.0 give 0.
    if (isNumeric(a) && isNumeric(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Dates compare by instant, so one instant in different time specs is equal.
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime) {
        const qint64 x = a.toDateTime().toMSecsSinceEpoch(), y = b.toDateTime().toMSecsSinceEpoch();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Any other pairing, such as a date against a number, compares the text forms.
    return a.toString().compare(b.toString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

// Keys are tried in order and the first non-zero result decides. Descending negates it, which also
// puts nulls last.
int compareRows(const Row &a, const Row &b, const FieldDefs &, const QVector<SortKey> &keys)
{
    for (const SortKey &k : keys) {
        const QVariant &x = a[k.field], &y = b[k.field];
        // Two texts use the collation, and any other pair uses compareValues.
        int c = x.typeId() == QMetaType::QString && y.typeId() == QMetaType::QString
                    ? collateTexts(*static_cast<const QString *>(x.constData()),
                                   *static_cast<const QString *>(y.constData()), k.caseInsensitive)
                    : compareValues(x, y, k.caseInsensitive);
        if (c != 0)
            return k.descending ? -c : c;
    }
    return 0;
}


namespace {

// A row's sort keys carried inline beside its slot, so the comparisons of a large sort touch
// one contiguous record instead of looking the keys up row by row.
struct InlineKey {
    // Holds a number for numeric keys, or the text pointer until collateTextKeys overwrites it
    // with a rank. length is meaningful only with chars.
    union {
        double num;
        const QChar *chars;
    };
    qsizetype length = 0;
    // Starts as true, so a skipped null or non-text value stays null.
    bool null = true;
};

template <int K>
struct InlineEntry {
    int slot;
    InlineKey key[K];
};

struct KeyRule {
    bool numeric;
    bool descending;
    bool caseInsensitive;
};

// Text keys sort in the collation: their ranks, made once for the whole sort, stand in for them.
template <int K>
void collateTextKeys(std::vector<InlineEntry<K>> &entries, std::vector<KeyRule> &rules)
{
    // For each text key, collects views of the non-null texts, ranks them all at once and stores
    // the ranks as numbers. Null entries stay empty views and keep their null flag.
    for (int k = 0; k < K; ++k) {
        if (rules[k].numeric)
            continue;
        std::vector<QStringView> texts(entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            if (!entries[i].key[k].null)
                texts[i] = QStringView(entries[i].key[k].chars, entries[i].key[k].length);
        const std::vector<int> ranks = collationRanks(texts, rules[k].caseInsensitive);
        for (size_t i = 0; i < entries.size(); ++i)
            if (!entries[i].key[k].null)
                entries[i].key[k].num = ranks[i];
        // Marks the key as numeric in the copy of the rules passed in, so the caller's rules are
        // unchanged.
        rules[k].numeric = true;
    }
}

template <int K>
void sortInline(QVector<int> &order, const QVector<Row> &rows, const QVector<SortKey> &keys,
                const std::vector<KeyRule> &rules)
{
    std::vector<InlineEntry<K>> entries(order.size());
    for (qsizetype i = 0; i < order.size(); ++i) {
        InlineEntry<K> &e = entries[i];
        e.slot = order[i];
        const Row &row = rows[e.slot];
        for (int k = 0; k < K; ++k) {
            const QVariant &v = row[keys[k].field];
            InlineKey &key = e.key[k];
            // A null value leaves key.null set and skips the rest.
            if (!v.isValid() || v.isNull())
                continue;
            key.null = false;
            if (!rules[k].numeric) {
                // The rows outlive the sort, so their text can be compared in place.
                const QString *text = static_cast<const QString *>(v.constData());
                if (v.typeId() == QMetaType::QString) {
                    key.chars = text->constData();
                    key.length = text->size();
                } else {
                    key.null = true; // not text: ordered with the nulls
                }
            } else if (v.typeId() == QMetaType::QDateTime) {
                // Dates become milliseconds since the epoch, held as a double.
                key.num = double(v.toDateTime().toMSecsSinceEpoch());
            } else {
                // Numbers and booleans become doubles; true gives 1.
                key.num = v.toDouble();
            }
        }
    }
    std::vector<KeyRule> byRank = rules;
    collateTextKeys(entries, byRank);

    // Every key is a number now. Each becomes one double whose plain order is the key's order
    // (nulls first, descending keys negated with their nulls last), so the sort moves small
    // records and compares doubles only.
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Packed {
        double v[K];
        int slot;
    };
    std::vector<Packed> packed(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        packed[i].slot = entries[i].slot;
        for (int k = 0; k < K; ++k) {
            const InlineKey &key = entries[i].key[k];
            const bool desc = byRank[k].descending;
            // -inf stands for null, so a value of -inf steps up to the lowest finite number.
            const double x = key.null ? -inf : (key.num == -inf ? std::numeric_limits<double>::lowest() : key.num);
            packed[i].v[k] = key.null ? (desc ? inf : -inf) : (desc ? -x : x);
        }
    }
    // Frees the entries before the sort, since packed now holds everything the sort needs.
    std::vector<InlineEntry<K>>().swap(entries);
    // Stable, so rows with equal keys keep the order they had in `order`.
    std::stable_sort(packed.begin(), packed.end(), [](const Packed &a, const Packed &b) {
        for (int k = 0; k < K; ++k) {
            if (a.v[k] < b.v[k])
                return true;
            if (b.v[k] < a.v[k])
                return false;
        }
        return false;
    });
    // Writes the sorted slots back in place of the old order.
    for (qsizetype i = 0; i < order.size(); ++i)
        order[i] = packed[i].slot;
}

} // namespace

void sortSlots(QVector<int> &order, const QVector<Row> &rows, const FieldDefs &defs,
               const QVector<SortKey> &keys)
{
    // Integer, Float, Decimal, DateTime and Boolean keys are numeric, and every other type sorts
    // as text.
    std::vector<KeyRule> rules;
    for (const SortKey &k : keys) {
        const FieldType t = defs[k.field].type;
        rules.push_back({t == FieldType::Integer || t == FieldType::Float || t == FieldType::Decimal ||
                             t == FieldType::DateTime || t == FieldType::Boolean,
                         k.descending, k.caseInsensitive});
    }
    // With no keys, the order is left as it is.
    switch (keys.size()) {
    case 0:
        return;
    case 1:
        return sortInline<1>(order, rows, keys, rules);
    case 2:
        return sortInline<2>(order, rows, keys, rules);
    case 3:
        return sortInline<3>(order, rows, keys, rules);
    default:
        break;
    }
    // Many keys: the rows themselves are compared, text by its collation rank (by slot).
    std::vector<std::vector<int>> rankOfSlot(keys.size());
    // Text ranks are stored by slot, in vectors sized to all rows, so the comparator can index
    // them by the slot it receives.
    for (qsizetype k = 0; k < keys.size(); ++k) {
        if (rules[k].numeric)
            continue;
        std::vector<QStringView> texts(order.size());
        for (qsizetype i = 0; i < order.size(); ++i) {
            const QVariant &v = rows[order[i]][keys[k].field];
            if (v.typeId() == QMetaType::QString)
                texts[i] = *static_cast<const QString *>(v.constData());
        }
        const std::vector<int> ranks = collationRanks(texts, keys[k].caseInsensitive);
        // A numeric key leaves its vector empty, and the comparator checks for that before using
        // ranks.
        rankOfSlot[k].assign(rows.size(), 0);
        for (qsizetype i = 0; i < order.size(); ++i)
            rankOfSlot[k][order[i]] = ranks[i];
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (qsizetype k = 0; k < keys.size(); ++k) {
            const QVariant &x = rows[a][keys[k].field], &y = rows[b][keys[k].field];
            int c;
            // Ranks are used only when both values are texts. Nulls and other mixes go through
            // compareValues.
            if (!rankOfSlot[k].empty() && x.typeId() == QMetaType::QString && y.typeId() == QMetaType::QString)
                c = rankOfSlot[k][a] - rankOfSlot[k][b];
            else
                c = compareValues(x, y, keys[k].caseInsensitive);
            if (c != 0)
                return keys[k].descending ? c > 0 : c < 0;
        }
        return false;
    });
}

} // namespace kv
