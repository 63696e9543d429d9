#pragma once

#include <QtGlobal>

#include "util/platform_export.h"

namespace kv {

// The memory of the embedded database engine (the staging store and the embedded server).
//
// The engine as the system ships it allocates every parse node, cursor and cached page from the
// general heap, one block at a time, with no pool of its own. An upload parses statements with a
// thousand literals, grows each connection's page cache by megabytes and frees it all again, in
// between the application's own millions of small blocks: the general heap then spends its time
// sorting and merging free blocks, and hands the freed megabytes back to the system, only to take
// fresh pages for the next connection. The engine is given an allocator of its own instead:
// blocks of a few fixed sizes, kept on free lists for the engine's next use and never returned
// to the general heap.
//
// Measured against the engine's own tuning on the two 10,000-record uploads (five runs of each,
// side by side): with its per-connection lookaside (1200 x 500) and no memory statistics the
// uploads took 8-30% longer; with a preallocated page cache as well they ran as fast but the
// process held 25 MiB more; on the plain general heap, 20-55% longer.
//
// Takes effect only when called before the first database of the process opens (the store and
// the server both call it first); later it changes nothing, and the engine keeps the general heap.
KV_PLATFORM_EXPORT void useEngineAllocator();

struct EngineMemoryUse {
    bool installed = false;
    qint64 blocksInUse = 0;   // blocks the engine holds now
    qint64 bytesReserved = 0; // taken from the general heap for the engine's small blocks, kept for good
};
KV_PLATFORM_EXPORT EngineMemoryUse engineMemoryUse();

} // namespace kv
