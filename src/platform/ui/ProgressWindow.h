#pragma once

#include <QPointer>
#include <QWidget>

#include "util/platform_export.h"

class QLabel;
class QPushButton;

namespace kv {

// The gauge of the progress window: a flat bar with a thin border and the percentage in the
// middle. The position is kept within 0..maximum.
class KV_PLATFORM_EXPORT ProgressGauge : public QWidget {
    Q_OBJECT
public:
    explicit ProgressGauge(QWidget *parent = nullptr);
    int maxValue() const { return m_max; }
    void setMaxValue(int value);
    int progress() const { return m_progress; }
    void setProgress(int value);
    void addProgress(int delta) { setProgress(m_progress + delta); }
    int percentDone() const;

    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &c) { m_borderColor = c; update(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_max = 100;
    int m_progress = 0;
    QColor m_borderColor;
};

// The small always-on-top window of a long run: a line of text over a gauge. It cannot be closed
// by the user while the run lasts, and the owner stays disabled meanwhile. Used only through
// ShowProgress/StepProgress (and ProgressRun). It lives in the platform so that the module's
// batches and the host's exports show the same window, and at most one of them at a time.
//
// A run that may stop half-way (an export) offers a "取消" button under the gauge: the button,
// or Escape, asks the run to stop; the run sees it at its next step (ProgressRun::cancelled).
class KV_PLATFORM_EXPORT Tfrm_Progress : public QWidget {
    Q_OBJECT
public:
    explicit Tfrm_Progress(QWidget *owner);
    ~Tfrm_Progress() override;

    QLabel *lbCaption = nullptr;
    ProgressGauge *progress = nullptr;
    QPushButton *btnCancel = nullptr; // shown only when the run offers to stop
    bool CanClose = false;
    bool CancelRequested = false;

    QWidget *owner() const { return m_owner; }
    // Shows the cancel button (the window grows by its row).
    void offerCancel();
    // Takes an offer back that is no longer meant (the button goes, unless a cancel was asked).
    void withdrawCancel();
    bool cancelOffered() const { return m_cancelOffered; }
    // What the button and Escape do: the run is asked to stop.
    void requestCancel();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPointer<QWidget> m_owner;
    bool m_cancelOffered = false;
};

// Opens the progress window and disables owner, unless maximum <= 0 or one is already open (then
// nothing changes). Errors never reach the caller.
KV_PLATFORM_EXPORT void ShowProgress(QWidget *owner, const QString &caption, const QString &text, int maximum);
// Sets the text and the position: -1 one step further, -2 finished now, otherwise the position.
// Reaching the maximum or -2 re-enables the owner and closes the window. Does nothing when no
// window is open; errors never reach the caller.
KV_PLATFORM_EXPORT void StepProgress(const QString &text, int position);

// The open progress window, or null.
KV_PLATFORM_EXPORT Tfrm_Progress *currentProgress();

// Scope guard of a run: shows the progress window on construction (as ShowProgress) and, when
// the run leaves its scope without having reached the end (an error, an early return), finishes
// that window so the owner is enabled again. It never touches a window that another run opened.
//
//     ProgressRun run(kv::hostMainWindow(), caption, text, rows);
//     for (...) { ...; StepProgress(text, -1); }
class KV_PLATFORM_EXPORT ProgressRun {
public:
    enum class Cancel { NotOffered, Offered };

    ProgressRun(QWidget *owner, const QString &caption, const QString &text, int maximum,
                Cancel cancel = Cancel::NotOffered);
    ~ProgressRun();
    ProgressRun(const ProgressRun &) = delete;
    ProgressRun &operator=(const ProgressRun &) = delete;

    // Finishes the window now if it is still open (same as leaving the scope).
    void finish();
    // Whether this run opened a window that is still open.
    bool running() const;
    // Whether the user asked this run to stop (its window's cancel button or Escape). Stays
    // true once asked, also after the window finished.
    bool cancelled() const;

private:
    QPointer<Tfrm_Progress> m_window;
    mutable bool m_cancelled = false;
};

} // namespace kv
