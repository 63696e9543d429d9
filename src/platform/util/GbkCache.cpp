#include "util/GbkCache.h"

#include <algorithm>
#include <cstring>

#include "util/Gbk.h"

namespace kv {

const char *GbkCache::keep(const QByteArray &converted)
{
    const size_t size = size_t(converted.size()) + 1; // with the NUL ending the array
    if (m_blocks.empty() || m_used + size > m_blockSize) {
        m_blockSize = std::max(kBlock, size);
        m_blocks.push_back(std::make_unique<char[]>(m_blockSize));
        m_used = 0;
    }
    char *at = m_blocks.back().get() + m_used;
    std::memcpy(at, converted.constData(), size);
    m_used += size;
    return at;
}

void GbkCache::enter()
{
    // With no scope open no pointer is held: the texts of a full cache can go.
    if (m_scopes++ == 0 && m_texts.size() >= m_limit) {
        m_blocks.clear();
        m_texts = TextIndex();
        m_bytes.clear();
    }
}

const char *GbkCache::bytes(const QString &text)
{
    if (text.isEmpty())
        return nullptr;
    const int known = m_texts.find(text);
    if (known >= 0)
        return m_bytes[known];
    // Past the limit inside a scope the cache grows by the texts of that one call.
    const QByteArray converted = toGbk(text);
    m_texts.insert(text);
    const char *kept = keep(converted);
    m_bytes.append(kept);
    return kept;
}

} // namespace kv
