#include "ui/ServerWaitWindow.h"

#include <QApplication>
#include <QLabel>

namespace kv {

namespace {

// The gauge counts seconds; a wait without a bound of its own fills it over an hour.
int gaugeSeconds(int boundMs) { return boundMs > 0 ? (boundMs + 999) / 1000 : 3600; }

} // namespace

ServerWaitWindow::~ServerWaitWindow() { waitEnded(); }

QString ServerWaitWindow::waitingText(int elapsedMs)
{
    return QStringLiteral("正在等待服务器应答，已等待 %1 秒……").arg(elapsedMs / 1000);
}

bool ServerWaitWindow::stillWaiting(int elapsedMs, int boundMs)
{
    Tfrm_Progress *window = nullptr;
    if (m_run && m_run->running()) {
        window = currentProgress();
    } else if (m_borrowed) {
        window = m_borrowed;
    } else if (Tfrm_Progress *open = currentProgress()) {
        m_borrowed = open;
        m_borrowedText = open->lbCaption->text();
        m_borrowedHadCancel = open->cancelOffered();
        open->offerCancel();
        window = open;
    } else {
        // Disabling the owner takes the focus from the box the clerk is typing in.
        if (!m_focus)
            m_focus = QApplication::focusWidget();
        m_run.emplace(m_owner, QStringLiteral("等待服务器"), waitingText(elapsedMs), gaugeSeconds(boundMs),
                      ProgressRun::Cancel::Offered);
        window = m_run->running() ? currentProgress() : nullptr;
    }
    if (window) {
        if (!window->CancelRequested)
            window->lbCaption->setText(waitingText(elapsedMs));
        if (m_run && window == currentProgress() && !m_borrowed)
            window->progress->setProgress(elapsedMs / 1000);
        // The owner is disabled under the window: what comes now is the clock, the window's own
        // button and Escape.
        QCoreApplication::processEvents(QEventLoop::AllEvents, ServerWaitIndicator::kTickMs / 2);
        return !window->CancelRequested;
    }
    // No window could be shown: keep the screen drawn, take no input, wait on.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, ServerWaitIndicator::kTickMs / 2);
    return true;
}

void ServerWaitWindow::waitEnded()
{
    m_run.reset();
    if (m_focus) {
        const QPointer<QWidget> back = m_focus;
        m_focus = nullptr;
        if (back->isEnabled() && back->isVisible()) {
            back->activateWindow();
            back->setFocus(Qt::OtherFocusReason);
        }
    }
    if (m_borrowed) {
        // The run that owns the window goes on: it gets its line back. A cancel asked during the
        // wait stays asked, for the run to see.
        if (!m_borrowed->CancelRequested) {
            m_borrowed->lbCaption->setText(m_borrowedText);
            if (!m_borrowedHadCancel)
                m_borrowed->withdrawCancel();
        }
        m_borrowed = nullptr;
    }
}

} // namespace kv
