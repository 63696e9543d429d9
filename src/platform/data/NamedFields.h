#pragma once

#include <QStringList>
#include <initializer_list>
#include <vector>

#include "data/DataSet.h"

namespace kv {

// The fields of a dataset that a rule reads and writes, looked up by name once per field
// layout instead of at every record: a rule run over thousands of staged records hashes no
// field name. A name the dataset lacks raises "Field 'X' not found" where it is used, as a
// lookup by name would.
class NamedFields {
public:
    NamedFields(std::initializer_list<const char *> names)
    {
        for (const char *n : names)
            m_names << QString::fromLatin1(n);
    }

    // The field of ds named by names[which].
    Field *get(const DataSet &ds, int which)
    {
        if (m_layout != ds.fieldLayout() || m_layout == 0) {
            m_fields.assign(size_t(m_names.size()), nullptr);
            for (int i = 0; i < m_names.size(); ++i)
                m_fields[size_t(i)] = ds.findField(m_names[i]);
            m_layout = ds.fieldLayout();
        }
        Field *f = m_fields[size_t(which)];
        return f ? f : ds.fieldByName(m_names[which]);
    }

private:
    QStringList m_names;
    quint64 m_layout = 0;
    std::vector<Field *> m_fields;
};

} // namespace kv
