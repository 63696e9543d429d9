#include "data/RowOrder.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace kv {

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
    const bool an = !a.isValid() || a.isNull(), bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    if (isNumeric(a) && isNumeric(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime) {
        const qint64 x = a.toDateTime().toMSecsSinceEpoch(), y = b.toDateTime().toMSecsSinceEpoch();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return a.toString().compare(b.toString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

int compareRows(const Row &a, const Row &b, const FieldDefs &, const QVector<SortKey> &keys)
{
    for (const SortKey &k : keys) {
        int c = compareValues(a[k.field], b[k.field], k.caseInsensitive);
        if (c != 0)
            return k.descending ? -c : c;
    }
    return 0;
}

namespace {

// One extracted sort column: numbers (and dates as milliseconds) or text, with a null flag.
struct KeyColumn {
    bool numeric = true;
    bool descending = false;
    bool caseInsensitive = false;
    std::vector<double> num;
    std::vector<QString> text;
    std::vector<char> null;

    int compare(int a, int b) const
    {
        int c;
        if (null[a] || null[b]) {
            c = null[a] == null[b] ? 0 : (null[a] ? -1 : 1);
        } else if (numeric) {
            c = num[a] < num[b] ? -1 : (num[a] > num[b] ? 1 : 0);
        } else {
            c = text[a].compare(text[b], caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        }
        return descending ? -c : c;
    }
};

} // namespace

void sortSlots(QVector<int> &order, const QVector<Row> &rows, const FieldDefs &defs,
               const QVector<SortKey> &keys)
{
    std::vector<KeyColumn> cols(keys.size());
    const size_t n = rows.size();
    for (int k = 0; k < keys.size(); ++k) {
        KeyColumn &c = cols[k];
        const FieldType t = defs[keys[k].field].type;
        c.numeric = t == FieldType::Integer || t == FieldType::Float || t == FieldType::Decimal ||
                    t == FieldType::DateTime || t == FieldType::Boolean;
        c.descending = keys[k].descending;
        c.caseInsensitive = keys[k].caseInsensitive;
        c.null.assign(n, 1);
        if (c.numeric)
            c.num.assign(n, 0.0);
        else
            c.text.resize(n);
        for (int s : order) {
            const QVariant &v = rows[s][keys[k].field];
            if (!v.isValid() || v.isNull())
                continue;
            c.null[s] = 0;
            if (!c.numeric)
                c.text[s] = v.toString();
            else if (v.typeId() == QMetaType::QDateTime)
                c.num[s] = double(v.toDateTime().toMSecsSinceEpoch());
            else
                c.num[s] = v.toDouble();
        }
    }
    std::stable_sort(order.begin(), order.end(), [&cols](int a, int b) {
        for (const KeyColumn &c : cols) {
            const int r = c.compare(a, b);
            if (r != 0)
                return r < 0;
        }
        return false;
    });
}

} // namespace kv
