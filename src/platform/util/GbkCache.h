#pragma once

#include <QString>
#include <QVector>
#include <memory>
#include <vector>

#include "util/TextIndex.h"
#include "util/platform_export.h"

namespace kv {

// The GBK form of texts handed to the host's price functions. A run prices thousands of records
// between a few hundred or thousand sites and a few fee names, so each text is converted once;
// texts that never repeat (dates, say) would make it grow forever, so past `limit` texts it
// starts afresh. The bytes of every text sit in a few large blocks: a lookup hands out a
// pointer into them, with no heap block or count to touch for each text.
class KV_PLATFORM_EXPORT GbkCache {
public:
    explicit GbkCache(int limit) : m_limit(limit) {}
    // The text's GBK bytes, ending in a NUL; an empty text gives a null pointer (a null
    // pointer for the host). The bytes stay where they are until the cache has started afresh
    // twice, so every argument of one call stays valid while the call gathers the others.
    // Throws for a text GBK cannot hold, which then stays out of the cache.
    const char *bytes(const QString &text);

private:
    const char *keep(const QByteArray &converted);

    static constexpr size_t kBlock = 16 * 1024;
    int m_limit;
    TextIndex m_texts;
    QVector<const char *> m_bytes;                // m_bytes[i]: text i of m_texts in GBK
    std::vector<std::unique_ptr<char[]>> m_blocks; // the last one is being filled
    size_t m_blockSize = 0;                        // of the last block
    size_t m_used = 0;                             // of the last block
    std::vector<std::unique_ptr<char[]>> m_retired; // the blocks before the last fresh start
};

} // namespace kv
