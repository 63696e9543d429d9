#pragma once

#include <QStringList>
#include <QVector>

#include "data/DataSet.h"

namespace kv {

// Fields of a dataset found by name once, for rules that run on every record posted: a batch
// over many records reaches its fields by position after the first record. The names are looked
// up again only for another dataset, or after the dataset was opened again (its fields may then
// be others).
class KV_PLATFORM_EXPORT FieldRefs {
public:
    explicit FieldRefs(QStringList names) : m_names(std::move(names)) {}

    // Makes the fields those of `ds`; throws as DataSet::fieldByName does for a missing name.
    void bind(const DataSet &ds);
    // The field of the i-th name, once bound.
    Field *operator[](int i) const { return m_fields[i]; }
    // The field of the i-th name in `ds`, bound on the way when needed. Unlike bind, a name the
    // dataset lacks is no error until it is asked for; then it throws as fieldByName does.
    Field *field(const DataSet &ds, int i);

private:
    QStringList m_names;
    quint64 m_stamp = 0;
    QVector<Field *> m_fields;
};

} // namespace kv
