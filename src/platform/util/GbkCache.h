#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include "util/TextIndex.h"
#include "util/platform_export.h"

namespace kv {

// The GBK form of texts handed to the host's price functions. A run prices thousands of records
// between a few hundred or thousand sites and a few fee names, so each text is converted once;
// texts that never repeat (dates, say) would make it grow forever, so past `limit` texts it
// starts afresh.
class KV_PLATFORM_EXPORT GbkCache {
public:
    explicit GbkCache(int limit) : m_limit(limit) {}
    // An empty text gives a null array (a null pointer for the host). Throws for a text GBK
    // cannot hold, which then stays out of the cache.
    QByteArray bytes(const QString &text);

private:
    int m_limit;
    TextIndex m_texts;
    QVector<QByteArray> m_bytes; // m_bytes[i]: text i of m_texts in GBK
};

} // namespace kv
