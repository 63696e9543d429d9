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

const char *GbkCache::bytes(const QString &text)
{
    if (text.isEmpty())
        return nullptr;
    const int known = m_texts.find(text);
    if (known >= 0)
        return m_bytes[known];
    const QByteArray converted = toGbk(text);
    if (m_texts.size() >= m_limit) {
        // The texts of the generation before stay until the next fresh start: a caller may
        // still hold one of them for the call it is putting together.
        m_retired = std::move(m_blocks);
        m_blocks.clear();
        m_texts = TextIndex();
        m_bytes.clear();
    }
    m_texts.insert(text);
    const char *kept = keep(converted);
    m_bytes.append(kept);
    return kept;
}

} // namespace kv
