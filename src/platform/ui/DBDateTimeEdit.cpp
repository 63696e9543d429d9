/*
 * Binds a QDateTimeEdit to a field through FieldDataLink and uses the box's minimum date-time as
 * the mark of an empty value, which shows as a blank. Field refreshes run reload, which shows the
 * field's value. The box's own dateTimeChanged runs changedByUser, which puts the dataset into
 * edit and writes value(), or reloads when editing is refused. m_loading keeps a display from
 * writing back to the field. It also keeps the refresh caused by the edit that changedByUser
 * starts from overwriting the user's change.
 */
#include "ui/DBDateTimeEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "ui/DBEdit.h"
#include "ui/Dialogs.h"
#include "util/DateText.h"

namespace kv {

namespace {

// The box's lowest value stands for "no value" and shows as a blank.
const QDateTime &emptyMark()
{
    // Used as the box's minimum, so a field holding exactly this date-time also displays as empty.
    static const QDateTime mark(QDate(100, 1, 1), QTime(0, 0));
    return mark;
}

} // namespace

DBDateTimeEdit::DBDateTimeEdit(QWidget *parent) : QDateTimeEdit(parent), m_link(new FieldDataLink(this))
{
    setMinimumDateTime(emptyMark());
    setMaximumDateTime(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)));
    // At the minimum the box shows a single space; text() reports that state as "" through
    // isEmpty.
    setSpecialValueText(QStringLiteral(" "));
    setTimeSpec(Qt::LocalTime);
    setKind(Kind::DateTime);
    setDateTime(QDateTime::currentDateTime());
    connect(m_link, &FieldDataLink::refresh, this, &DBDateTimeEdit::reload);
    connect(this, &QDateTimeEdit::dateTimeChanged, this, &DBDateTimeEdit::changedByUser);
}

void DBDateTimeEdit::setKind(Kind kind)
{
    m_kind = kind;
    // Read after m_kind is set, so switching to Date keeps only the day, and the value is shown
    // again in the new format.
    const QDateTime keep = value();
    switch (kind) {
    case Kind::Date:
        setDisplayFormat(QString::fromLatin1(kDateFormat));
        setCalendarPopup(true);
        break;
    case Kind::Time:
        setDisplayFormat(QStringLiteral("hh:mm:ss"));
        setCalendarPopup(false);
        break;
    case Kind::DateTime:
        setDisplayFormat(QString::fromLatin1(kDateTimeFormat));
        setCalendarPopup(true);
        break;
    }
    display(keep);
}

bool DBDateTimeEdit::isEmpty() const { return dateTime() == emptyMark(); }

QDateTime DBDateTimeEdit::value() const
{
    if (isEmpty())
        return {};
    // A date box holds a day: what it does not show is not part of its value.
    return m_kind == Kind::Date ? QDateTime(date(), QTime(0, 0)) : dateTime();
}

void DBDateTimeEdit::display(const QDateTime &value)
{
    // setDateTime emits dateTimeChanged; the flag makes changedByUser ignore it.
    m_loading = true;
    setDateTime(value.isValid() ? value : emptyMark());
    m_loading = false;
}

void DBDateTimeEdit::setValue(const QDateTime &value)
{
    display(value);
    changedByUser(); // a window's assignment reaches a bound field like a user's change
}

QString DBDateTimeEdit::text() const { return isEmpty() ? QString() : lineEdit()->text(); }

void DBDateTimeEdit::setText(const QString &text)
{
    if (text.trimmed().isEmpty()) {
        setValue(QDateTime());
        return;
    }
    setValue(textToDateTime(text));
}

void DBDateTimeEdit::reload()
{
    if (m_loading)
        return;
    Field *f = m_link->field();
    if (!f) {
        // With a data source but no resolved field the box is emptied; with no data source at all
        // it keeps what the window set.
        if (m_link->dataSource())
            display(QDateTime());
        return;
    }
    display(f->isNull() ? QDateTime() : f->asDateTime());
}

void DBDateTimeEdit::changedByUser()
{
    if (m_loading || !m_link->field())
        return;
    // edit() can make the link refresh; with m_loading set, reload returns early instead of
    // replacing the user's change with the record's old value.
    m_loading = true;
    const bool editing = m_link->editing() || m_link->edit();
    m_loading = false;
    if (!editing) {
        reload();
        return;
    }
    try {
        // An empty box writes a null QVariant.
        m_link->write(value().isValid() ? QVariant(value()) : QVariant());
    } catch (...) {
        // After the error is shown, the box goes back to what the field holds.
        Dialogs::showCurrentError();
        reload();
    }
}

void DBDateTimeEdit::keyPressEvent(QKeyEvent *event)
{
    // Delete on a fully selected box empties it.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && !isReadOnly() &&
        lineEdit()->selectedText() == lineEdit()->text() && !lineEdit()->text().isEmpty()) {
        setValue(QDateTime());
        event->accept();
        return;
    }
    QDateTimeEdit::keyPressEvent(event);
}

void DBDateTimeEdit::focusOutEvent(QFocusEvent *event)
{
    QDateTimeEdit::focusOutEvent(event);
    if (isExitReason(event->reason()))
        emit exited();
}

} // namespace kv
