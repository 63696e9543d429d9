#include "util/EngineMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sqlcipher/sqlite3.h>

#include <QtGlobal>

namespace kv {

namespace {

// Every block starts with a header of 8 bytes (the engine asks for 8-byte alignment) that names
// its size class, or, with the top bit set, the size of a large block taken from the general heap.
constexpr size_t kHeader = 8;
constexpr quint64 kLarge = quint64(1) << 63;

// Size classes, by the block's size including its header: 16-byte steps up to 1 KiB (parse
// nodes, cursors), 128-byte steps up to 8 KiB (cached pages with their bookkeeping), 1 KiB steps
// up to 64 KiB. Anything larger is rare and comes from the general heap.
constexpr size_t kSmallLimit = 1024, kSmallStep = 16;
constexpr size_t kMediumLimit = 8192, kMediumStep = 128;
constexpr size_t kLargeLimit = 65536, kLargeStep = 1024;
constexpr int kSmallClasses = int(kSmallLimit / kSmallStep);
constexpr int kMediumClasses = int((kMediumLimit - kSmallLimit) / kMediumStep);
constexpr int kLargeClasses = int((kLargeLimit - kMediumLimit) / kLargeStep);
constexpr int kClasses = kSmallClasses + kMediumClasses + kLargeClasses;
// A class takes its blocks from chunks of at least 16 blocks, between 16 KiB and just under the
// size at which the general heap would map a chunk of its own: a class used once costs little,
// and the chunks sit in the heap with the application's blocks.
constexpr size_t kMinChunk = 16 * 1024, kMaxChunk = 120 * 1024;

int classOf(size_t total)
{
    if (total <= kSmallLimit)
        return int((total + kSmallStep - 1) / kSmallStep) - 1;
    if (total <= kMediumLimit)
        return kSmallClasses + int((total - kSmallLimit + kMediumStep - 1) / kMediumStep) - 1;
    if (total <= kLargeLimit)
        return kSmallClasses + kMediumClasses + int((total - kMediumLimit + kLargeStep - 1) / kLargeStep) - 1;
    return -1;
}

size_t classSize(int c)
{
    if (c < kSmallClasses)
        return size_t(c + 1) * kSmallStep;
    if (c < kSmallClasses + kMediumClasses)
        return kSmallLimit + size_t(c - kSmallClasses + 1) * kMediumStep;
    return kMediumLimit + size_t(c - kSmallClasses - kMediumClasses + 1) * kLargeStep;
}

struct FreeBlock {
    FreeBlock *next;
};

struct Pool {
    std::mutex lock;
    FreeBlock *free[kClasses] = {};
    char *next[kClasses] = {}; // the unused rest of the class's current chunk
    char *end[kClasses] = {};
    qint64 blocksInUse = 0;
    qint64 bytesReserved = 0;
    bool installed = false;
};

Pool &pool()
{
    static Pool *p = new Pool; // outlives every database: the engine may free blocks at exit
    return *p;
}

void *engineMalloc(int requested)
{
    if (requested <= 0)
        return nullptr;
    const size_t total = size_t(requested) + kHeader;
    const int c = classOf(total);
    if (c < 0) {
        auto *h = static_cast<quint64 *>(std::malloc(total));
        if (!h)
            return nullptr;
        *h = kLarge | quint64(requested);
        return reinterpret_cast<char *>(h) + kHeader;
    }
    Pool &p = pool();
    const size_t size = classSize(c);
    char *block = nullptr;
    {
        std::lock_guard<std::mutex> guard(p.lock);
        if (FreeBlock *f = p.free[c]) {
            p.free[c] = f->next;
            block = reinterpret_cast<char *>(f);
        } else {
            if (p.end[c] - p.next[c] < std::ptrdiff_t(size)) {
                const size_t chunk = std::clamp(size * 16, kMinChunk, std::max(kMaxChunk, size));
                char *fresh = static_cast<char *>(std::malloc(chunk));
                if (!fresh)
                    return nullptr;
                p.bytesReserved += qint64(chunk);
                p.next[c] = fresh;
                p.end[c] = fresh + chunk / size * size;
            }
            block = p.next[c];
            p.next[c] += size;
        }
        ++p.blocksInUse;
    }
    *reinterpret_cast<quint64 *>(block) = quint64(c);
    return block + kHeader;
}

quint64 headerOf(void *ptr) { return *reinterpret_cast<quint64 *>(static_cast<char *>(ptr) - kHeader); }

int usableSize(void *ptr)
{
    if (!ptr)
        return 0;
    const quint64 h = headerOf(ptr);
    return (h & kLarge) ? int(h & ~kLarge) : int(classSize(int(h)) - kHeader);
}

void engineFree(void *ptr)
{
    if (!ptr)
        return;
    char *block = static_cast<char *>(ptr) - kHeader;
    const quint64 h = headerOf(ptr);
    if (h & kLarge) {
        std::free(block);
        return;
    }
    Pool &p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    auto *f = reinterpret_cast<FreeBlock *>(block);
    f->next = p.free[h];
    p.free[h] = f;
    --p.blocksInUse;
}

void *engineRealloc(void *ptr, int requested)
{
    if (!ptr)
        return engineMalloc(requested);
    const int have = usableSize(ptr);
    if (requested <= have && !(headerOf(ptr) & kLarge))
        return ptr;
    void *moved = engineMalloc(requested);
    if (!moved)
        return nullptr; // the engine keeps the old block, as with realloc
    std::memcpy(moved, ptr, size_t(have < requested ? have : requested));
    engineFree(ptr);
    return moved;
}

int engineSize(void *ptr) { return usableSize(ptr); }

int engineRoundup(int requested)
{
    const int c = classOf(size_t(requested) + kHeader);
    return c < 0 ? requested : int(classSize(c) - kHeader);
}

int engineInit(void *) { return SQLITE_OK; }
void engineShutdown(void *) {}

const sqlite3_mem_methods kMethods{engineMalloc, engineFree,   engineRealloc,  engineSize,
                                   engineRoundup, engineInit, engineShutdown, nullptr};

} // namespace

void useEngineAllocator()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Refused (SQLITE_MISUSE) once the engine is running: it then stays on the general heap,
        // which works but is slower for an upload; said once, so that a profile explains it.
        pool().installed = sqlite3_config(SQLITE_CONFIG_MALLOC, &kMethods) == SQLITE_OK;
        if (!pool().installed)
            qWarning("The database engine was running before its allocator could be installed; it uses the general heap");
    });
}

EngineMemoryUse engineMemoryUse()
{
    Pool &p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    return {p.installed, p.blocksInUse, p.bytesReserved};
}

} // namespace kv
