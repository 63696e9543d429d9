#pragma once

#include <QStringList>
#include <functional>
#include <optional>

#include "entry/BigGoodsUpload.h"

namespace kv {

// The upload of an entry window as one run, the same for the site and the center entry windows
// and for the benchmarks that time them: the re-check of every staged record through the
// window's rules, the first-scan lookup, the copy, the apply and the clean-up. The window asks
// its question and posts the record being typed before, and shows the outcome after.
//
// While it runs the clerk can do nothing else: a long upload (over 1,000 records) shows the
// progress window over a disabled host window; a short one keeps the screen drawn without
// taking keys or clicks. A second upload asked for inside the first does not start. Each entry
// window owns one.
class EntryUpload {
public:
    struct Hooks {
        BigGoodsUpload::Profile profile;
        BigGoodsUpload::Datasets datasets;
        QString caption;        // the progress window's
        QWidget *owner = nullptr; // disabled under the progress window (the host's main window)
        // Saves the current staged record again through the window's rules; a refusal throws.
        std::function<void()> repost;
        // The window's re-check state: entered with the staged waybills before the re-check (its
        // signed-for lookup fetches them in batches), left after it however it ends.
        std::function<void(const QStringList &staged)> enterRecheck;
        std::function<void()> leaveRecheck;
    };

    // Runs the upload. An Abort (a refusal the re-check showed where it happened) reaches the
    // caller; any other error is shown here. Empty when the upload did not complete: it was
    // refused, it failed, or this one is running already.
    std::optional<BigGoodsUpload::Outcome> run(const Hooks &hooks);
    bool running() const { return m_running; }

    // Told when each phase begins and when the run ends, whichever way (for measurements);
    // empty by default.
    struct Observer {
        std::function<void(BigGoodsUpload::Phase)> phaseBegins;
        std::function<void()> finished;
    };
    Observer observer;

    // Records above this many show the progress window.
    static constexpr int kProgressWindowFrom = 1000;

private:
    bool m_running = false;
};

} // namespace kv
