#include "data/FieldRefs.h"

namespace kv {

void FieldRefs::bind(const DataSet &ds)
{
    if (m_stamp != 0 && m_stamp == ds.fieldsStamp())
        return;
    QVector<Field *> fields;
    fields.reserve(m_names.size());
    for (const QString &name : m_names)
        fields.append(ds.fieldByName(name));
    m_fields = std::move(fields);
    m_stamp = ds.fieldsStamp();
}

} // namespace kv
