#include "ui/DBEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>
#include <utility>

#include "ui/Dialogs.h"

namespace kv {

bool isExitReason(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

namespace {

class ClickDropper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // The one press on its way; a later one is the user's next click.
            if (m_pressDropped)
                return false;
            m_pressDropped = m_releaseDue = true;
            return true;
        case QEvent::MouseButtonRelease:
            // The release of the press dropped, and no other.
            return std::exchange(m_releaseDue, false);
        default:
            return false;
        }
    }

private:
    bool m_pressDropped = false;
    bool m_releaseDue = false;
};

} // namespace

void dropTheClickThatLeft()
{
    // The press being delivered reaches the application's filters after the focus change that
    // ran the refusal; the filter goes as soon as the event loop turns again.
    auto *dropper = new ClickDropper(qApp);
    qApp->installEventFilter(dropper);
    QTimer::singleShot(0, dropper, [dropper] { dropper->deleteLater(); });
}

QString oneLineText(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    return out;
}

// ---------------------------------------------------------------- DBEdit

DBEdit::DBEdit(QWidget *parent) : QLineEdit(parent), m_link(new FieldDataLink(this))
{
    connect(m_link, &FieldDataLink::refresh, this, &DBEdit::reload);
    connect(this, &QLineEdit::textEdited, this, &DBEdit::typed);
}

void DBEdit::reload()
{
    if (m_typing)
        return; // the edit that typing started: what was typed is written next
    m_pending = false;
    Field *f = m_link->field();
    if (!f) {
        if (m_link->dataSource())
            clear();
        setMaxLength(32767);
        return;
    }
    const bool text = f->dataType() == FieldType::String;
    setMaxLength(text && f->size() > 0 ? f->size() : 32767);
    const QString shown = f->asString();
    if (shown != QLineEdit::text())
        setText(shown);
}

void DBEdit::typed(const QString &typedText)
{
    // A pasted line break or tab shows as a blank: the box holds, and stores, that blank.
    const QString text = oneLineText(typedText);
    if (text != typedText) {
        const int at = cursorPosition();
        QLineEdit::setText(text);
        setCursorPosition(at);
        setModified(true);
    }
    if (!m_link->field())
        return;
    m_typing = true;
    const bool editing = m_link->edit();
    m_typing = false;
    if (!editing) {
        reload(); // the record could not be edited: show what it holds
        return;
    }
    try {
        m_link->write(text);
        m_pending = false;
    } catch (const Error &) {
        // Not yet a value of the field's type; written (or refused) when the box is left.
        m_pending = true;
    }
}

void DBEdit::updateRecord()
{
    if (!m_pending || !m_link->field())
        return;
    if (!m_link->editing() && !m_link->edit())
        return;
    m_link->write(text());
    m_pending = false;
}

void DBEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (!isExitReason(event->reason()))
        return;
    try {
        updateRecord();
    } catch (...) {
        Dialogs::showCurrentError();
        setFocus();
        selectAll();
        dropTheClickThatLeft();
        return;
    }
    emit exited();
}

void DBEdit::keyPressEvent(QKeyEvent *event)
{
    // Escape gives back the field's value, as it is in the record.
    if (event->key() == Qt::Key_Escape && m_link->field() && m_pending) {
        reload();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------- DBMemo

DBMemo::DBMemo(QWidget *parent) : QPlainTextEdit(parent), m_link(new FieldDataLink(this))
{
    connect(m_link, &FieldDataLink::refresh, this, &DBMemo::reload);
    connect(this, &QPlainTextEdit::textChanged, this, &DBMemo::changed);
}

void DBMemo::reload()
{
    if (m_loading)
        return;
    Field *f = m_link->field();
    const QString shown = f ? f->asString() : QString();
    if (!f && !m_link->dataSource())
        return;
    if (shown == toPlainText())
        return;
    m_loading = true;
    setPlainText(shown);
    m_loading = false;
}

void DBMemo::changed()
{
    if (m_loading || !m_link->field())
        return;
    m_loading = true; // an append started by typing must not wipe what was typed
    const bool editing = m_link->edit();
    m_loading = false;
    if (!editing) {
        reload();
        return;
    }
    try {
        m_link->write(toPlainText());
    } catch (...) {
        Dialogs::showCurrentError();
        reload();
    }
}

void DBMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (isExitReason(event->reason()))
        emit exited();
}

} // namespace kv
