/*
 * Caches the Field pointers for a fixed list of names and looks them up again whenever the
 * dataset's fields stamp changes.
 */
#include "data/FieldRefs.h"

namespace kv {

void FieldRefs::bind(const DataSet &ds)
{
    for (int i = 0; i < m_names.size(); ++i)
        field(ds, i); // throws for a name the dataset lacks
}

Field *FieldRefs::field(const DataSet &ds, int i)
{
    // A stamp of 0 is never trusted, so the first call always does the lookups.
    if (m_stamp == 0 || m_stamp != ds.fieldsStamp()) {
        QVector<Field *> fields;
        fields.reserve(m_names.size());
        for (const QString &name : m_names)
            fields.append(ds.findField(name));
        m_fields = std::move(fields);
        m_stamp = ds.fieldsStamp();
    }
    Field *f = m_fields.at(i);
    // A name that findField did not resolve is passed to fieldByName, which throws.
    return f ? f : ds.fieldByName(m_names.at(i));
}

} // namespace kv
