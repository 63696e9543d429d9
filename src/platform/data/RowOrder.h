#pragma once

#include "data/DataSet.h"

namespace kv {

// Order of two values: nulls first, numbers and dates by value, text by code point (optionally
// ignoring case), as filters compare them. Returns <0, 0 or >0.
KV_PLATFORM_EXPORT int compareValues(const QVariant &a, const QVariant &b, bool caseInsensitive);
// Order of two rows under sort keys: as compareValues, but text in the collation of
// TextCollation.h, the order the grids sort in.
KV_PLATFORM_EXPORT int compareRows(const Row &a, const Row &b, const FieldDefs &defs,
                                   const QVector<SortKey> &keys);

// Stable sort of storage order by the keys. The key columns are extracted once into typed
// arrays so that the comparisons of a large sort do not go through QVariant.
KV_PLATFORM_EXPORT void sortSlots(QVector<int> &order, const QVector<Row> &rows,
                                  const FieldDefs &defs, const QVector<SortKey> &keys);

} // namespace kv
