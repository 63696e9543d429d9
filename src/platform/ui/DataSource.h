#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "data/DataSet.h"

namespace kv {

// The go-between of a dataset and the controls that show it. Every control of a window that
// shows the same dataset is bound to one data source, so the window can point them all at
// another dataset at once, and the window (or a frame) can react to the dataset's state.
class KV_PLATFORM_EXPORT DataSource : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(DataSource &)>;

    explicit DataSource(QObject *parent = nullptr);
    ~DataSource() override;

    DataSet *dataSet() const { return m_dataSet; }
    void setDataSet(DataSet *dataSet);
    // Inactive when there is no dataset.
    DataSetState state() const;
    bool isEditing() const; // edit, insert or set-key

    // The state handler of the owner, bound like a form's event: a frame binds its own, a
    // window may replace it (an empty handler switches the frame's behaviour off). It runs on
    // every state change of the dataset and when the dataset is replaced.
    Handler onStateChange;
    // Runs when a field of the current record changed (field index), or the whole record
    // (-1: another record became current, an edit was cancelled, the rows were re-read).
    std::function<void(DataSource &, int field)> onDataChange;

signals:
    void dataSetChanged();
    void stateChanged();
    void dataChanged(int field);

private:
    void onDataSetStateChanged();
    void onDataSetData(int field);

    QPointer<DataSet> m_dataSet;
    QList<QMetaObject::Connection> m_connections;
};

// The link of one data-aware control to one field of a data source's dataset: what the control
// needs to show the field of the current record and to write what the user typed.
class KV_PLATFORM_EXPORT FieldDataLink : public QObject {
    Q_OBJECT
public:
    explicit FieldDataLink(QObject *parent = nullptr);

    DataSource *dataSource() const { return m_source; }
    void setDataSource(DataSource *source);
    const QString &fieldName() const { return m_fieldName; }
    void setFieldName(const QString &name);

    DataSet *dataSet() const;
    // The bound field of the open dataset; null when unbound, closed or unknown.
    Field *field() const;
    bool active() const { return field() != nullptr; }
    bool editing() const;

    // Puts the dataset into edit (an empty dataset appends a record). A refusal (a handler
    // that aborts, a dataset that cannot be edited) is shown by the standard error display and
    // gives false.
    bool edit();
    // Writes a value to the bound field without the control being told to re-read it.
    // Conversion errors propagate.
    void write(const QVariant &value);

signals:
    // The field's value may have changed: the control re-reads it.
    void refresh();
    void stateChanged();

private:
    void rebind();

    QPointer<DataSource> m_source;
    QString m_fieldName;
    bool m_writing = false;
    QList<QMetaObject::Connection> m_connections;
};

// Whether a dataset state lets bound controls write (edit, insert, set-key).
KV_PLATFORM_EXPORT bool isEditState(DataSetState state);

} // namespace kv
