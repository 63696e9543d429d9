#include "util/GbkCache.h"

#include "util/Gbk.h"

namespace kv {

QByteArray GbkCache::bytes(const QString &text)
{
    if (text.isEmpty())
        return QByteArray();
    const int known = m_texts.find(text);
    if (known >= 0)
        return m_bytes[known];
    QByteArray converted = toGbk(text);
    if (m_texts.size() >= m_limit) {
        m_texts = TextIndex();
        m_bytes.clear();
    }
    m_texts.insert(text);
    m_bytes.append(converted);
    return converted;
}

} // namespace kv
