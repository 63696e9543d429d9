#pragma once

#include "data/DataSet.h"

namespace kv {

// Order of two stored rows under sort keys: nulls first, numbers and dates by value,
// text by code point (optionally ignoring case). Returns <0, 0 or >0.
KV_PLATFORM_EXPORT int compareValues(const QVariant &a, const QVariant &b, bool caseInsensitive);
KV_PLATFORM_EXPORT int compareRows(const Row &a, const Row &b, const FieldDefs &defs,
                                   const QVector<SortKey> &keys);

// Stable sort of storage order by the keys. The key columns are extracted once into typed
// arrays so that the comparisons of a large sort do not go through QVariant.
KV_PLATFORM_EXPORT void sortSlots(QVector<int> &order, const QVector<Row> &rows,
                                  const FieldDefs &defs, const QVector<SortKey> &keys);

} // namespace kv
