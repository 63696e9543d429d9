#pragma once

#include <QDateTimeEdit>

#include "ui/DataSource.h"

namespace kv {

// The date-time box. It shows its value in the workstation format ("yyyy-MM-dd hh:mm:ss", or
// the date or time part alone for those kinds) and may be empty. Unbound, windows set and read
// it as text (query windows start it at today " 00:00:00" and splice the displayed text into
// their SQL) or as a value; bound to a field, a change by the user puts the dataset into edit
// and writes the field, and the box follows the current record.
class KV_PLATFORM_EXPORT DBDateTimeEdit : public QDateTimeEdit {
    Q_OBJECT
public:
    enum class Kind { Date, Time, DateTime };

    explicit DBDateTimeEdit(QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);

    // The value; an invalid QDateTime when the box is empty.
    QDateTime value() const;
    void setValue(const QDateTime &value); // an invalid value empties the box
    bool isEmpty() const;
    void clearValue() { setValue(QDateTime()); }

    // The displayed text ("" when empty). Setting a text reads it in the workstation format
    // (a date alone means midnight); a text that is no date-time raises kv::Error and leaves
    // the box as it was.
    QString text() const;
    void setText(const QString &text);

    DataSource *dataSource() const { return m_link->dataSource(); }
    void setDataSource(DataSource *source) { m_link->setDataSource(source); }
    const QString &dataField() const { return m_link->fieldName(); }
    void setDataField(const QString &name) { m_link->setFieldName(name); }
    Field *field() const { return m_link->field(); }

signals:
    void exited();

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void reload();
    void changedByUser();
    void display(const QDateTime &value);

    FieldDataLink *m_link;
    Kind m_kind = Kind::DateTime;
    bool m_loading = false;
};

} // namespace kv
