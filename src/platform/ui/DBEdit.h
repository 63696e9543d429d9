#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>

#include "ui/DataSource.h"

namespace kv {

// A one-line edit bound to a field of the current record. Typing puts the dataset into edit
// and writes the field at once; a text that is not yet a value of the field's type (a weight
// of "3.") stays pending and is written when the box is left, where a text that is still no
// value is refused with the field's conversion error and the focus stays in the box. The box
// follows the current record. Without a data source it is a plain edit.
class KV_PLATFORM_EXPORT DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget *parent = nullptr);

    DataSource *dataSource() const { return m_link->dataSource(); }
    void setDataSource(DataSource *source) { m_link->setDataSource(source); }
    const QString &dataField() const { return m_link->fieldName(); }
    void setDataField(const QString &name) { m_link->setFieldName(name); }
    Field *field() const { return m_link->field(); }

    // Writes a pending text to the field; raises the field's conversion error.
    void updateRecord();
    bool hasPendingText() const { return m_pending; }

signals:
    // The focus moved to another control of the window (not to a pop-up or another window)
    // after the typed text was accepted.
    void exited();

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void reload();
    void typed(const QString &text);

    FieldDataLink *m_link;
    bool m_pending = false;
    bool m_typing = false;
};

// A multi-line text bound to a (memo) field, written as the user types.
class KV_PLATFORM_EXPORT DBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DBMemo(QWidget *parent = nullptr);

    DataSource *dataSource() const { return m_link->dataSource(); }
    void setDataSource(DataSource *source) { m_link->setDataSource(source); }
    const QString &dataField() const { return m_link->fieldName(); }
    void setDataField(const QString &name) { m_link->setFieldName(name); }
    Field *field() const { return m_link->field(); }

signals:
    void exited();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void reload();
    void changed();

    FieldDataLink *m_link;
    bool m_loading = false;
};

// What a one-line box shows and stores of a typed or pasted text: every control character (a
// line break, a tab) becomes a blank.
KV_PLATFORM_EXPORT QString oneLineText(const QString &text);

// Whether losing the focus for this reason means the user left the control for another one
// of the same window (pop-ups and switching windows do not count).
KV_PLATFORM_EXPORT bool isExitReason(Qt::FocusReason reason);

// For a control that refused to be left and took the focus back. When the user left it with
// the mouse, the press that moved the focus is still on its way to the control clicked (a grid
// row, a button): it is dropped, or it would start what the refusal just stopped (moving off
// the record and saving it, with the same message a second time). Only the click that is being
// delivered now is dropped; the next one acts as usual.
KV_PLATFORM_EXPORT void dropTheClickThatLeft();

} // namespace kv
