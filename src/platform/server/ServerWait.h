#pragma once

#include <QElapsedTimer>

#include "util/platform_export.h"

namespace kv {

// What a workstation shows while a request waits for the server: nothing for a moment, then a
// sign of life with the seconds waited and a way to stop waiting. The connection calls it from
// its own wait; the host installs the one that shows the progress window.
class KV_PLATFORM_EXPORT ServerWaitIndicator {
public:
    virtual ~ServerWaitIndicator();

    // Called about every tenth of a second once a request has waited kShowAfterMs, with the
    // time it has waited and the longest the workstation waits for it (-1: no bound of its own);
    // false when the clerk stopped waiting.
    virtual bool stillWaiting(int elapsedMs, int boundMs) = 0;
    // The wait that stillWaiting was called for is over, whichever way.
    virtual void waitEnded() = 0;

    // The installed indicator (none by default: a request then just waits, within its bounds).
    static void install(ServerWaitIndicator *indicator);
    static ServerWaitIndicator *installed();

    static constexpr int kShowAfterMs = 1000;
    static constexpr int kTickMs = 100;
};

// One request's wait as the connection sees it: how long it has waited, and whether the clerk
// still wants the answer. The indicator is told the wait ended when this leaves its scope.
class KV_PLATFORM_EXPORT ServerWait {
public:
    ServerWait();
    ~ServerWait();
    ServerWait(const ServerWait &) = delete;
    ServerWait &operator=(const ServerWait &) = delete;

    // How long the next poll may sleep, so that the indicator is called on time.
    int pollSlice(int boundMs) const;
    // Tells the indicator once the wait is long enough; false when the clerk stopped waiting.
    bool stillWanted(int boundMs);
    // Whether a wait is shown now (in any connection): a request started from an event handled
    // during it would enter a connection that is not free.
    static bool showing();

private:
    QElapsedTimer m_since;
    ServerWaitIndicator *m_shown = nullptr;
};

} // namespace kv
