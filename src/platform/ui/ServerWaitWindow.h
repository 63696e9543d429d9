#pragma once

#include <QPointer>
#include <QString>
#include <optional>

#include "server/ServerWait.h"
#include "ui/ProgressWindow.h"

namespace kv {

// The progress window as the sign of a slow server: after a second without an answer it shows
// the seconds waited against the workstation's own bound and offers 取消, which abandons the
// request. While it stands the owner takes no input, and timers (the clock) keep running; the
// box the clerk was typing in has the focus again when the wait ends. A
// progress window already open (a long upload) is used instead of a second one: it gains the
// button and the waiting line for as long as the wait lasts.
class KV_PLATFORM_EXPORT ServerWaitWindow : public ServerWaitIndicator {
public:
    explicit ServerWaitWindow(QWidget *owner) : m_owner(owner) {}
    ~ServerWaitWindow() override;

    bool stillWaiting(int elapsedMs, int boundMs) override;
    void waitEnded() override;

    static QString waitingText(int elapsedMs);

private:
    QPointer<QWidget> m_owner;
    std::optional<ProgressRun> m_run;  // the window this wait opened
    QPointer<Tfrm_Progress> m_borrowed; // the window of a run that was open already
    QPointer<QWidget> m_focus;          // where the clerk was typing, given back after the wait
    QString m_borrowedText;
    bool m_borrowedHadCancel = false;
};

} // namespace kv
