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
//
// Bytes are handed out only through a Scope, and the cache starts afresh only when no scope is
// open: every pointer a scope hands out stays valid for as long as the scope lives (one call to
// the host gathers its arguments in one scope).
class KV_PLATFORM_EXPORT GbkCache {
public:
    explicit GbkCache(int limit) : m_limit(limit) {}
    GbkCache(GbkCache &&) = default;
    GbkCache &operator=(GbkCache &&) = default;

    class Scope {
    public:
        explicit Scope(GbkCache &cache) : m_cache(cache) { m_cache.enter(); }
        ~Scope() { --m_cache.m_scopes; }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
        // The text's GBK bytes, ending in a NUL; an empty text gives a null pointer (a null
        // pointer for the host). Throws for a text GBK cannot hold, which stays out of the cache.
        const char *bytes(const QString &text) { return m_cache.bytes(text); }

    private:
        GbkCache &m_cache;
    };

    int size() const { return m_texts.size(); }

private:
    void enter();
    const char *bytes(const QString &text);
    const char *keep(const QByteArray &converted);

    static constexpr size_t kBlock = 16 * 1024;
    int m_limit;
    int m_scopes = 0;
    TextIndex m_texts;
    QVector<const char *> m_bytes;                // m_bytes[i]: text i of m_texts in GBK
    std::vector<std::unique_ptr<char[]>> m_blocks; // the last one is being filled
    size_t m_blockSize = 0;                        // of the last block
    size_t m_used = 0;                             // of the last block
};

} // namespace kv
