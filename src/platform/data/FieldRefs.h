#pragma once

#include <QStringList>
#include <QVector>
#include <cstddef>
#include <type_traits>

#include "data/DataSet.h"

namespace kv {

// Fields of a dataset found by name once, for rules that run on every record posted: a batch
// over many records reaches its fields by position after the first record. The names are looked
// up again only for another dataset, or after the dataset was opened again (its fields may then
// be others).
//
// A list is written as one table of {enum, name} pairs, checked when it is compiled:
//     constexpr FieldName<Which> kFields[] = {{Which::A, "A_FIELD"}, {Which::B, "B_FIELD"}};
//     static_assert(inEnumOrder(kFields));
//     FieldRefs refs(kFields); ... refs[Which::B]
// so reordering the enum or the table cannot make one name stand for another field.
template <typename Enum>
struct FieldName {
    Enum field;
    const char *name; // ASCII
};

template <typename Enum, std::size_t N>
constexpr bool inEnumOrder(const FieldName<Enum> (&table)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        if (std::size_t(table[i].field) != i)
            return false;
    return true;
}

class KV_PLATFORM_EXPORT FieldRefs {
public:
    explicit FieldRefs(QStringList names) : m_names(std::move(names)) {}
    template <typename Enum, std::size_t N>
    explicit FieldRefs(const FieldName<Enum> (&table)[N])
    {
        for (const FieldName<Enum> &f : table)
            m_names.append(QString::fromLatin1(f.name));
    }

    // Makes the fields those of `ds`; throws as DataSet::fieldByName does for a missing name.
    void bind(const DataSet &ds);
    // The field of the i-th name, once bound.
    Field *operator[](int i) const { return m_fields[i]; }
    template <typename Enum, typename = std::enable_if_t<std::is_enum_v<Enum>>>
    Field *operator[](Enum which) const { return m_fields[int(which)]; }
    // The field of the i-th name in `ds`, bound on the way when needed. Unlike bind, a name the
    // dataset lacks is no error until it is asked for; then it throws as fieldByName does.
    Field *field(const DataSet &ds, int i);

private:
    QStringList m_names;
    quint64 m_stamp = 0;
    QVector<Field *> m_fields;
};

} // namespace kv
