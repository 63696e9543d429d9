/*
 * Times one request's wait against a single process-wide indicator, bound to the thread that
 * installed it. pollSlice shortens each sleep so stillWanted runs at the show threshold and then
 * every tick; stillWanted attaches the wait to the indicator and counts it in g_showing once; the
 * destructor uncounts it and calls waitEnded.
 */
#include "server/ServerWait.h"

#include <QThread>
#include <algorithm>

namespace kv {

namespace {

ServerWaitIndicator *g_indicator = nullptr;
QThread *g_indicatorThread = nullptr;
// Number of live ServerWait objects that have reached the indicator.
int g_showing = 0;

// Only the thread the indicator was installed from shows waits: a connection used on another
// thread (a probe in the background) just waits, within its bounds.
ServerWaitIndicator *indicatorHere()
{
    return g_indicator && QThread::currentThread() == g_indicatorThread ? g_indicator : nullptr;
}

} // namespace

ServerWaitIndicator::~ServerWaitIndicator()
{
    if (g_indicator == this)
        g_indicator = nullptr;
}

void ServerWaitIndicator::install(ServerWaitIndicator *indicator)
{
    g_indicator = indicator;
    g_indicatorThread = indicator ? QThread::currentThread() : nullptr;
}

ServerWaitIndicator *ServerWaitIndicator::installed() { return g_indicator; }

ServerWait::ServerWait() { m_since.start(); }

ServerWait::~ServerWait()
{
    if (!m_shown)
        return;
    --g_showing;
    // Skipped when the indicator was replaced or uninstalled meanwhile.
    if (indicatorHere() == m_shown)
        m_shown->waitEnded();
}

int ServerWait::pollSlice(int boundMs) const
{
    if (!indicatorHere())
        return boundMs;
    // Before showing, sleep only until the threshold: at 300 ms elapsed this gives 700; at least 1
    // once it has passed.
    const int tick = m_shown ? ServerWaitIndicator::kTickMs
                             : std::max(1, ServerWaitIndicator::kShowAfterMs - int(m_since.elapsed()));
    // A negative bound means none of its own, so the tick alone applies.
    return boundMs < 0 ? tick : std::min(boundMs, tick);
}

bool ServerWait::stillWanted(int boundMs)
{
    const int elapsed = int(m_since.elapsed());
    if (elapsed < ServerWaitIndicator::kShowAfterMs)
        return true;
    ServerWaitIndicator *indicator = indicatorHere();
    if (!indicator)
        return true;
    if (!m_shown) {
        m_shown = indicator;
        ++g_showing;
    }
    return indicator->stillWaiting(elapsed, boundMs);
}

bool ServerWait::showing() { return g_showing > 0; }

} // namespace kv
