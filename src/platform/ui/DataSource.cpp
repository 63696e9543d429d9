/*
 * Connects datasets to controls. DataSource follows one dataset and repeats its notifications as
 * its own stateChanged and dataChanged signals, and through the optional onStateChange and
 * onDataChange callbacks. A field of -1 stands for all fields, which covers a record move or a
 * reset. FieldDataLink follows one DataSource and narrows dataChanged to the field it is named
 * for, emitting refresh. Its write sets that field without echoing the change back, and edit puts
 * the dataset into an edit state first.
 */
#include "ui/DataSource.h"

#include "ui/Dialogs.h"

namespace kv {

bool isEditState(DataSetState state)
{
    // SetKey counts as editing alongside Edit and Insert.
    return state == DataSetState::Edit || state == DataSetState::Insert || state == DataSetState::SetKey;
}

// ---------------------------------------------------------------- DataSource

DataSource::DataSource(QObject *parent) : QObject(parent) {}

DataSource::~DataSource()
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
}

void DataSource::setDataSet(DataSet *dataSet)
{
    // Setting the same dataset again sends no notifications.
    if (m_dataSet == dataSet)
        return;
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_dataSet = dataSet;
    if (dataSet) {
        m_connections << connect(dataSet, &DataSet::stateChanged, this, &DataSource::onDataSetStateChanged)
                      << connect(dataSet, &DataSet::fieldChanged, this, &DataSource::onDataSetData)
                      << connect(dataSet, &DataSet::currentChanged, this, [this] { onDataSetData(-1); })
                      << connect(dataSet, &DataSet::rowsReset, this, [this] { onDataSetData(-1); })
                      << connect(dataSet, &QObject::destroyed, this, [this] {
                             // Listeners hear the loss of the dataset as if it had been detached.
                             m_connections.clear();
                             emit dataSetChanged();
                             onDataSetStateChanged();
                             onDataSetData(-1);
                         });
    }
    // All three notifications go out even for a null dataset, so controls resynchronise at once.
    emit dataSetChanged();
    onDataSetStateChanged();
    onDataSetData(-1);
}

DataSetState DataSource::state() const
{
    return m_dataSet ? m_dataSet->state() : DataSetState::Inactive;
}

bool DataSource::isEditing() const { return isEditState(state()); }

void DataSource::onDataSetStateChanged()
{
    emit stateChanged();
    if (onStateChange)
        onStateChange(*this);
}

void DataSource::onDataSetData(int field)
{
    emit dataChanged(field);
    if (onDataChange)
        onDataChange(*this, field);
}

// ---------------------------------------------------------------- FieldDataLink

FieldDataLink::FieldDataLink(QObject *parent) : QObject(parent) {}

void FieldDataLink::setDataSource(DataSource *source)
{
    // Setting the same source again neither rebinds nor refreshes.
    if (m_source == source)
        return;
    m_source = source;
    rebind();
}

void FieldDataLink::setFieldName(const QString &name)
{
    // A refresh follows even if the name is unchanged.
    m_fieldName = name;
    emit refresh();
}

void FieldDataLink::rebind()
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    if (m_source) {
        m_connections << connect(m_source, &DataSource::dataChanged, this, [this](int f) {
            // The link's own write does not refresh the control that made it.
            if (m_writing)
                return;
            Field *fld = field();
            // A refresh happens for all-field changes, when the field cannot be found, or when the
            // changed index is this field.
            if (f < 0 || !fld || fld->index() == f)
                emit refresh();
        }) << connect(m_source, &DataSource::stateChanged, this, &FieldDataLink::stateChanged)
                      << connect(m_source, &QObject::destroyed, this, [this] {
                             m_connections.clear();
                             emit refresh();
                         });
    }
    emit refresh();
    emit stateChanged();
}

DataSet *FieldDataLink::dataSet() const { return m_source ? m_source->dataSet() : nullptr; }

Field *FieldDataLink::field() const
{
    DataSet *ds = dataSet();
    // There is no field without an active dataset and a field name.
    if (!ds || !ds->active() || m_fieldName.isEmpty())
        return nullptr;
    return ds->findField(m_fieldName);
}

bool FieldDataLink::editing() const
{
    DataSet *ds = dataSet();
    return ds && isEditState(ds->state());
}

bool FieldDataLink::edit()
{
    DataSet *ds = dataSet();
    if (!ds || !ds->active())
        return false;
    // A dataset already in an edit state is left as it is.
    if (isEditState(ds->state()))
        return true;
    try {
        ds->edit();
    } catch (...) {
        Dialogs::showCurrentError();
        return false;
    }
    // edit() may return without entering an edit state, so the state is checked again.
    return isEditState(ds->state());
}

void FieldDataLink::write(const QVariant &value)
{
    Field *f = field();
    if (!f)
        return;
    m_writing = true;
    try {
        f->setValue(value);
    } catch (...) {
        // The flag is cleared before rethrowing, so later notifications still refresh the control.
        // The caller handles the error.
        m_writing = false;
        throw;
    }
    m_writing = false;
}

} // namespace kv
