/*
 * Runs one upload as a fixed sequence of the shared BigGoodsUpload steps: first the re-check
 * inside the window's hooks, then the first-scan load, then copy, apply and clean. It refuses to
 * run twice at once and reports each phase change to the optional observer.
 */
#include "entry/EntryUpload.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include "services/DateServices.h"
#include "services/ufrm_Progress.h"
#include "staging/StagingQuery.h"
#include "ui/BusyCursor.h"
#include "ui/Dialogs.h"
#include "util/Error.h"

namespace kv {

std::optional<BigGoodsUpload::Outcome> EntryUpload::run(const Hooks &hooks)
{
    // A nested call, made while events are processed during a run, returns empty at once and
    // leaves the first run's state alone.
    if (m_running)
        return std::nullopt;
    m_running = true;
    // Clears the flag and tells the observer on every way out: a normal return, a shown error or a
    // rethrown Abort.
    const auto notRunning = qScopeGuard([this] {
        m_running = false;
        if (observer.finished)
            observer.finished();
    });

    namespace up = BigGoodsUpload;
    const up::Datasets &ds = hooks.datasets;
    std::optional<up::Phase> phase;
    // Reports a phase only when it differs from the last one, so repeated progress calls in the
    // same phase notify the observer once.
    const auto begin = [this, &phase](up::Phase now) {
        if (phase == now)
            return;
        phase = now;
        if (observer.phaseBegins)
            observer.phaseBegins(now);
    };
    begin(up::Phase::Recheck);
    try {
        BusyCursor busy;
        const int records = ds.staged->recordCount();
        std::optional<ProgressRun> window;
        // For example, 1000 records show no window and 1001 do; the window then counts records + 1
        // steps.
        if (records > kProgressWindowFrom)
            window.emplace(hooks.owner, hooks.caption, up::phaseText(up::Phase::Recheck), records + 1);
        const up::ProgressFn progress = [&](up::Phase now, int done, int total) {
            begin(now);
            if (window && window->running())
                StepProgress(QStringLiteral("%1 %2/%3").arg(up::phaseText(now)).arg(done).arg(total), qMin(done, total));
            else
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
        {
            if (hooks.enterRecheck)
                hooks.enterRecheck(up::stagedBillCodes(*ds.staged));
            // leaveRecheck runs even when the re-check throws, so the window's re-check state
            // never outlasts this block.
            const auto leave = qScopeGuard([&hooks] {
                if (hooks.leaveRecheck)
                    hooks.leaveRecheck();
            });
            DataSet::ControlsDisabled still(*ds.staged);
            up::recheck(ds, hooks.profile, hooks.repost, progress);
        }
        // The bill codes are read again here because the re-check has reposted or cancelled the
        // staged records.
        up::loadFirstScans(ds, hooks.profile, up::stagedBillCodes(*ds.staged), progress);
        up::Outcome out = up::copyApplyAndClean(ds, hooks.profile, ServerNow(), progress);
        if (window)
            window->finish();
        return out;
    } catch (const Abort &) {
        throw;
    } catch (...) {
        Dialogs::showCurrentError();
    }
    return std::nullopt;
}

} // namespace kv
