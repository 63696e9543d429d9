/*
 * Manages a single process-wide progress window held in a static QPointer slot. ShowProgress
 * creates it, disables the owner and fills the slot; StepProgress moves the gauge, processes
 * events and, at the maximum or on -2, re-enables the owner and closes the window. The window
 * refuses to close until CanClose is set. ProgressRun finishes only a window it opened itself, and
 * cancel requests travel through CancelRequested.
 */
#include "ui/ProgressWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace kv {

namespace {
// At most one progress window in the process.
QPointer<Tfrm_Progress> &slot()
{
    static QPointer<Tfrm_Progress> window;
    return window;
}
} // namespace

// ---------------------------------------------------------------- gauge

ProgressGauge::ProgressGauge(QWidget *parent) : QWidget(parent), m_borderColor(0xA0, 0x96, 0x83) {}

void ProgressGauge::setMaxValue(int value)
{
    // Negative maxima become 0 and the position is clamped again: with progress 80,
    // setMaxValue(50) leaves the position at 50.
    m_max = qMax(0, value);
    m_progress = qBound(0, m_progress, m_max);
    update();
}

void ProgressGauge::setProgress(int value)
{
    m_progress = qBound(0, value, m_max);
    update();
}

int ProgressGauge::percentDone() const
{
    // Widened to 64 bits so that progress * 100 cannot overflow; 37 of 120 gives 30, because of
    // integer division.
    return m_max > 0 ? int(qint64(m_progress) * 100 / m_max) : 0;
}

void ProgressGauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    p.fillRect(rect(), palette().color(QPalette::Base));
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    // The filled width is proportional inside the 1-pixel border: at 150 of 300, a 300-pixel gauge
    // has 298 pixels inside and fills 149.
    const int filled = m_max > 0 ? int(qint64(inside.width()) * m_progress / m_max) : 0;
    p.fillRect(QRect(inside.left(), inside.top(), filled, inside.height()), palette().color(QPalette::Highlight));
    p.setPen(m_borderColor);
    p.drawRect(frame);
    p.setPen(palette().color(QPalette::Text));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("%1%").arg(percentDone()));
}

// ---------------------------------------------------------------- window

Tfrm_Progress::Tfrm_Progress(QWidget *owner) : QWidget(nullptr), m_owner(owner)
{
    // No parent: a disabled owner would disable its child windows too. No close box, no system
    // menu; always on top so that it stays visible while the owner is out of reach.
    setObjectName(QStringLiteral("frm_Progress"));
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(QFont(QStringLiteral("宋体"), 9));
    setFixedSize(304, 46);

    lbCaption = new QLabel(this);
    lbCaption->setObjectName(QStringLiteral("lbCaption"));
    lbCaption->setGeometry(2, 4, 300, 13);

    progress = new ProgressGauge(this);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setGeometry(2, 17, 300, 25);

    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Placed at y 46, just below the 46-pixel height, so the button shows only once offerCancel
    // grows the window to 74.
    btnCancel->setGeometry(228, 46, 74, 24);
    btnCancel->setVisible(false);
    connect(btnCancel, &QPushButton::clicked, this, &Tfrm_Progress::requestCancel);
}

void Tfrm_Progress::offerCancel()
{
    if (m_cancelOffered)
        return;
    m_cancelOffered = true;
    setFixedSize(304, 74);
    btnCancel->setVisible(true);
}

void Tfrm_Progress::withdrawCancel()
{
    // Once a cancel has been asked, the disabled button stays in view.
    if (!m_cancelOffered || CancelRequested)
        return;
    m_cancelOffered = false;
    btnCancel->setVisible(false);
    setFixedSize(304, 46);
}

void Tfrm_Progress::requestCancel()
{
    if (!m_cancelOffered || CancelRequested)
        return;
    CancelRequested = true;
    // Disabled so that a second press does nothing; the run reads CancelRequested at its next
    // step.
    btnCancel->setEnabled(false);
    lbCaption->setText(QStringLiteral("正在取消..."));
}

void Tfrm_Progress::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_cancelOffered) {
        requestCancel();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

Tfrm_Progress::~Tfrm_Progress()
{
    // Freed while still running (the application ends): never leave the owner disabled.
    if (!CanClose && m_owner)
        m_owner->setEnabled(true);
    if (slot() == this)
        slot() = nullptr;
}

void Tfrm_Progress::closeEvent(QCloseEvent *event)
{
    // Alt+F4 or the window manager's close while the run lasts is refused.
    if (!CanClose) {
        event->ignore();
        return;
    }
    if (slot() == this)
        slot() = nullptr;
    event->accept();
}

Tfrm_Progress *currentProgress() { return slot(); }

void ShowProgress(QWidget *owner, const QString &caption, const QString &text, int maximum)
{
    // A call made while a window is open does nothing, so nested runs share the outer window.
    if (maximum <= 0 || slot())
        return;
    Tfrm_Progress *window = nullptr;
    try {
        window = new Tfrm_Progress(owner);
        if (owner)
            owner->setEnabled(false);
        window->CanClose = false;
        window->setWindowTitle(caption);
        window->lbCaption->setText(text);
        window->progress->setMaxValue(maximum);
        QCoreApplication::processEvents();
        slot() = window;
        if (QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen())
            window->move(screen->availableGeometry().center() - window->rect().center());
        window->show();
    } catch (...) {
        // The run goes on without a progress window, and without locking the owner out.
        if (owner)
            owner->setEnabled(true);
        // A window already in the slot is left alone. A window that was never placed there is
        // deleted with CanClose set, so its destructor does not touch the owner again.
        if (window && slot() != window) {
            window->CanClose = true;
            delete window;
        }
    }
}

void StepProgress(const QString &text, int position)
{
    try {
        Tfrm_Progress *window = slot();
        if (!window)
            return;
        window->lbCaption->setText(text);
        // -1 advances the gauge by one step; -2 leaves the gauge as it is and only triggers the
        // finish below.
        if (position == -1)
            window->progress->addProgress(1);
        else
            window->progress->setProgress(position);
        QCoreApplication::processEvents();
        window = slot(); // the events may have finished it
        if (!window)
            return;
        // With maximum 10, the tenth -1 step finishes the run; a position beyond the maximum is
        // clamped to it and also finishes the run.
        if (window->progress->progress() >= window->progress->maxValue() || position == -2) {
            if (QWidget *owner = window->owner())
                owner->setEnabled(true);
            // CanClose is set before close() because closeEvent refuses to close while it is
            // false.
            window->hide();
            window->CanClose = true;
            window->close();
        }
    } catch (...) {
        // Progress display never breaks the run it shows.
    }
}

// ---------------------------------------------------------------- run guard

ProgressRun::ProgressRun(QWidget *owner, const QString &caption, const QString &text, int maximum, Cancel cancel)
{
    // Checked before ShowProgress: if another run's window is open, m_window stays null and this
    // guard never finishes that window.
    const bool alreadyOpen = slot() != nullptr;
    ShowProgress(owner, caption, text, maximum);
    if (!alreadyOpen)
        m_window = slot();
    if (m_window && cancel == Cancel::Offered)
        m_window->offerCancel();
}

ProgressRun::~ProgressRun() { finish(); }

// False once the window is gone, has been replaced in the slot, or has already been allowed to
// close.
bool ProgressRun::running() const { return m_window && slot() == m_window && !m_window->CanClose; }

bool ProgressRun::cancelled() const
{
    if (m_window && m_window->CancelRequested)
        m_cancelled = true;
    return m_cancelled;
}

void ProgressRun::finish()
{
    cancelled(); // remembered past the window
    if (running())
        StepProgress(m_window->lbCaption->text(), -2);
    m_window = nullptr;
}

} // namespace kv
