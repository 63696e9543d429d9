/*
 * Presents a dataset's rows as a Qt table model and reads every value from the dataset on demand.
 * setDataSet subscribes to the dataset's notifications, and each handler turns one into the
 * matching begin/end row calls. Between those calls, m_hole and the virtual row keep viewRowOf
 * mapping model rows as views last knew them. valueAt is the single read path: it picks the insert
 * buffer, the edit buffer of the current row, or the stored row. A handler falls back to rowsReset
 * whenever the model's row count disagrees with the dataset's record count. setData writes edits
 * back by moving to the record and opening it first.
 */
#include "ui/DataSetModel.h"

#include "ui/DataSource.h"
#include "ui/Dialogs.h"

namespace kv {

DataSetModel::DataSetModel(QObject *parent) : QAbstractTableModel(parent) {}

DataSetModel::~DataSetModel()
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
}

void DataSetModel::setDataSet(DataSet *dataSet)
{
    // Setting the same dataset again neither reconnects nor resets the model.
    if (m_ds == dataSet)
        return;
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_ds = dataSet;
    if (dataSet) {
        m_connections << connect(dataSet, &DataSet::rowsReset, this, &DataSetModel::rowsReset)
                      << connect(dataSet, &DataSet::stateChanged, this, &DataSetModel::stateChanged)
                      << connect(dataSet, &DataSet::rowInserted, this, &DataSetModel::rowInserted)
                      << connect(dataSet, &DataSet::rowRemoved, this, &DataSetModel::rowRemoved)
                      << connect(dataSet, &DataSet::rowUpdated, this, &DataSetModel::rowUpdated)
                      << connect(dataSet, &DataSet::fieldChanged, this, &DataSetModel::fieldChanged)
                      << connect(dataSet, &DataSet::currentChanged, this, &DataSetModel::currentChanged)
                      << connect(dataSet, &QObject::destroyed, this, [this] {
                             // The dataset's connections go with it, so they are dropped and the
                             // model is rebuilt from whatever m_ds now holds.
                             m_connections.clear();
                             rowsReset();
                         });
    }
    // Always reset, so views pick up the new dataset's rows and fields, or none for a null
    // dataset.
    rowsReset();
}

// ---------------------------------------------------------------- columns

void DataSetModel::setColumns(const QVector<ModelColumn> &columns)
{
    // A full reset is needed because both the column count and the meaning of every column may
    // change.
    beginResetModel();
    m_columns = columns;
    // Once columns are declared, resolveFields stops generating a column per field.
    m_declared = true;
    resolveFields();
    endResetModel();
}

void DataSetModel::appendColumn(const ModelColumn &column)
{
    // While columns are still generated, the first appended column replaces all of them rather
    // than joining them.
    if (!m_declared) {
        setColumns({column});
        return;
    }
    const int at = int(m_columns.size());
    beginInsertColumns({}, at, at);
    m_columns.append(column);
    resolveFields();
    endInsertColumns();
}

void DataSetModel::setColumn(int column, const ModelColumn &def)
{
    // Out-of-range columns are ignored.
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column] = def;
    resolveFields();
    emit headerDataChanged(Qt::Horizontal, column, column);
    // With no rows there is no valid index range to announce.
    if (m_rows > 0)
        emit dataChanged(index(0, column), index(m_rows - 1, column));
}

int DataSetModel::fieldOfColumn(int column) const
{
    return column >= 0 && column < m_fields.size() ? m_fields[column] : -1;
}

void DataSetModel::resolveFields()
{
    // Generated columns are rebuilt on every call, one per field with the field name as title, and
    // there are none while the dataset is closed.
    const bool open = m_ds && m_ds->active();
    if (!m_declared) {
        m_columns.clear();
        if (open)
            for (const FieldDef &d : m_ds->fieldDefs())
                m_columns.append({d.name, d.name, false, false});
    }
    m_fields.resize(m_columns.size());
    for (int c = 0; c < m_columns.size(); ++c) {
        // A column with an empty or unknown field name maps to -1 and shows nothing.
        Field *f = open && !m_columns[c].fieldName.isEmpty() ? m_ds->findField(m_columns[c].fieldName) : nullptr;
        m_fields[c] = f ? f->index() : -1;
    }
}

// ---------------------------------------------------------------- row mapping

int DataSetModel::viewRowOf(int modelRow) const
{
    // -2 marks a model row outside the model, the same answer as a row that shows nothing.
    if (modelRow < 0 || modelRow >= m_rows)
        return -2;
    int r = modelRow;
    // Worked case with 6 model rows, m_virtual 2 and m_hole 4: model row 2 answers from the
    // special, model row 3 becomes 2, and model row 5 becomes 4 and then 5 past the hole.
    if (m_virtual >= 0) {
        if (r == m_virtual) {
            switch (m_defial) {
            case Special::InsertBuffer:
                return -1;
            case Special::ViewRow:
                return m_defialViewRow;
            default:
                return -2;
            }
        }
        if (r > m_virtual)
            --r;
    }
    // The hole is a view row already in the dataset but not yet announced, so later model rows
    // skip over it.
    if (m_hole >= 0 && r >= m_hole)
        ++r;
    return r;
}

int DataSetModel::modelRowOf(int viewRow) const
{
    if (viewRow < 0)
        return -1;
    int r = viewRow;
    // Rows at or past the virtual row sit one model row lower. For example, with the virtual row
    // at 3, view row 5 is model row 6; a result past m_rows gives -1.
    if (m_virtual >= 0 && r >= m_virtual)
        ++r;
    return r < m_rows ? r : -1;
}

int DataSetModel::currentModelRow() const
{
    if (!m_ds || !m_ds->active())
        return -1;
    // While inserting, the current record is the virtual row, not the mapping of currentRow.
    if (m_ds->state() == DataSetState::Insert && m_defial == Special::InsertBuffer)
        return m_virtual;
    return modelRowOf(m_ds->currentRow());
}

const QVariant *DataSetModel::valueAt(int modelRow, int field) const
{
    if (!m_ds || !m_ds->active() || field < 0 || field >= m_ds->fieldCount())
        return nullptr;
    const int v = viewRowOf(modelRow);
    // The insert buffer is only read while the dataset is still in Insert state.
    if (v == -1) {
        if (m_ds->state() != DataSetState::Insert)
            return nullptr;
        const Row &buffer = m_ds->currentValues();
        return field < buffer.size() ? &buffer[field] : nullptr;
    }
    // Reads are guarded: while the dataset's controls are disabled the rows may change
    // under the model without a word.
    if (v < 0 || v >= m_ds->recordCount())
        return nullptr;
    // The current row under edit shows its edited values rather than the stored ones.
    if (m_ds->state() == DataSetState::Edit && v == m_ds->currentRow()) {
        const Row &buffer = m_ds->currentValues();
        return field < buffer.size() ? &buffer[field] : nullptr;
    }
    return &m_ds->valueAt(v, field);
}

bool DataSetModel::consistent(int expectedViewRows) const
{
    // The virtual row is not a view row, so it is left out. Handlers pass the count the dataset
    // had before the change they are announcing.
    const int shown = m_rows - (m_virtual >= 0 ? 1 : 0);
    return m_ds && shown == expectedViewRows;
}

// ---------------------------------------------------------------- dataset notifications

void DataSetModel::rowsReset()
{
    beginResetModel();
    // A reset drops any hole and virtual row and rebuilds both from the dataset's state.
    m_hole = -1;
    m_virtual = -1;
    m_defial = Special::None;
    const bool open = m_ds && m_ds->active();
    m_rows = open ? m_ds->recordCount() : 0;
    if (open && m_ds->state() == DataSetState::Insert) {
        // recNo is 1-based. With 10 records, recNo 11 puts the virtual row at 10, after the last
        // record, and recNo 0 or below puts it first.
        m_virtual = std::clamp(m_ds->recNo() - 1, 0, m_rows);
        m_defial = Special::InsertBuffer;
        ++m_rows;
    }
    resolveFields();
    endResetModel();
    emit currentRowChanged(currentModelRow());
}

void DataSetModel::stateChanged()
{
    if (!m_ds)
        return;
    const bool inserting = m_ds->state() == DataSetState::Insert;
    // Entering Insert adds the virtual row at the place the dataset will insert it.
    if (inserting && m_virtual < 0) {
        if (!consistent(m_ds->recordCount())) {
            rowsReset();
        } else {
            const int at = std::clamp(m_ds->recNo() - 1, 0, m_rows);
            beginInsertRows({}, at, at);
            m_virtual = at;
            m_defial = Special::InsertBuffer;
            ++m_rows;
            endInsertRows();
        }
    } else if (!inserting && m_virtual >= 0 && m_defial == Special::InsertBuffer) {
        // Cancelled, or posted where the view does not show it (filtered out).
        const int at = m_virtual;
        // Marking the row Ghost before beginRemoveRows makes it read as nothing while views are
        // told of its removal.
        m_defial = Special::Ghost;
        beginRemoveRows({}, at, at);
        m_virtual = -1;
        m_defial = Special::None;
        --m_rows;
        endRemoveRows();
        // If the counts still disagree after the removal, everything is rebuilt.
        if (!consistent(m_ds->active() ? m_ds->recordCount() : 0))
            rowsReset();
    } else {
        // Other state changes, such as starting or cancelling an edit, only repaint the current
        // row, which valueAt now reads from the buffer or the stored row.
        const int row = currentModelRow();
        if (row >= 0)
            rowChanged(row);
    }
    emit dataSetStateChanged();
}

void DataSetModel::rowInserted(int viewRow)
{
    if (m_virtual >= 0 && m_defial == Special::InsertBuffer) {
        // The record being inserted was posted and now sits at viewRow.
        if (!consistent(m_ds->recordCount() - 1)) {
            rowsReset();
            return;
        }
        const int from = m_virtual;
        // During the removal, the virtual row shows the posted record at viewRow, and the hole
        // hides that view row from the other model rows. For example, with 5 records, the virtual
        // row at 2 and the post landing at 4, model row 5 reads view row 5.
        m_hole = viewRow;
        m_defial = Special::ViewRow;
        m_defialViewRow = viewRow;
        // Posted in the same place it was shown: no rows move, only a repaint.
        if (from == viewRow) {
            m_virtual = -1;
            m_hole = -1;
            m_defial = Special::None;
            rowChanged(from);
            return;
        }
        beginRemoveRows({}, from, from);
        m_virtual = -1;
        m_defial = Special::None;
        --m_rows;
        endRemoveRows();
        // After the removal the hole still hides viewRow; it is cleared inside the insert, so rows
        // read directly once endInsertRows runs.
        beginInsertRows({}, viewRow, viewRow);
        m_hole = -1;
        ++m_rows;
        endInsertRows();
        return;
    }
    // A plain insert arriving while a virtual row exists, or with mismatched counts, cannot be
    // patched in place.
    if (m_virtual >= 0 || !consistent(m_ds->recordCount() - 1) || viewRow > m_rows) {
        rowsReset();
        return;
    }
    // The hole is set before beginInsertRows so that during the notification the old model rows
    // still skip the new view row.
    m_hole = viewRow;
    beginInsertRows({}, viewRow, viewRow);
    m_hole = -1;
    ++m_rows;
    endInsertRows();
}

void DataSetModel::rowRemoved(int viewRow)
{
    // After a delete the dataset holds one row fewer than the model shows.
    if (m_virtual >= 0 || !consistent(m_ds->recordCount() + 1) || viewRow >= m_rows) {
        rowsReset();
        return;
    }
    // The removed row becomes a Ghost virtual row, so during the removal it reads nothing and
    // later model rows map one view row lower.
    m_virtual = viewRow;
    m_defial = Special::Ghost;
    beginRemoveRows({}, viewRow, viewRow);
    m_virtual = -1;
    m_defial = Special::None;
    --m_rows;
    endRemoveRows();
}

void DataSetModel::rowUpdated(int viewRow)
{
    // Updates to view rows the model does not show are ignored.
    const int row = modelRowOf(viewRow);
    if (row >= 0)
        rowChanged(row);
}

void DataSetModel::fieldChanged(int field)
{
    const int row = currentModelRow();
    if (row < 0 || m_columns.isEmpty())
        return;
    // A negative field means every field of the current row changed.
    if (field < 0) {
        rowChanged(row);
        return;
    }
    // Every column showing that field is repainted, which may be several columns or none.
    for (int c = 0; c < m_fields.size(); ++c)
        if (m_fields[c] == field)
            emit dataChanged(index(row, c), index(row, c));
}

void DataSetModel::currentChanged(int)
{
    emit currentRowChanged(currentModelRow());
}

void DataSetModel::rowChanged(int modelRow)
{
    // Repaints all columns of the row; rows out of range or a model with no columns are skipped.
    if (modelRow >= 0 && modelRow < m_rows && !m_columns.isEmpty())
        emit dataChanged(index(modelRow, 0), index(modelRow, int(m_columns.size()) - 1));
}

// ---------------------------------------------------------------- QAbstractItemModel

int DataSetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetModel::cellValue(int modelRow, int column) const
{
    const QVariant *v = valueAt(modelRow, fieldOfColumn(column));
    return v ? *v : QVariant();
}

QString DataSetModel::cellText(int modelRow, int column) const
{
    // Check-box columns have no text, matching what the grid shows.
    if (column < 0 || column >= m_columns.size() || m_columns[column].checkBox)
        return {};
    const QVariant *v = valueAt(modelRow, fieldOfColumn(column));
    return v ? valueToText(*v) : QString();
}

static Qt::CheckState checkStateOf(const QVariant *v)
{
    // "1" is Checked, and an empty text or "0" is Unchecked. Any other text, such as "2", is
    // PartiallyChecked.
    const QString t = v ? valueToText(*v) : QString();
    if (t == QLatin1String("1"))
        return Qt::Checked;
    if (t.isEmpty() || t == QLatin1String("0"))
        return Qt::Unchecked;
    return Qt::PartiallyChecked;
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_columns.size())
        return {};
    const ModelColumn &col = m_columns[index.column()];
    const int field = m_fields[index.column()];
    switch (role) {
    case Qt::DisplayRole: {
        if (col.checkBox)
            return {};
        const QVariant *v = valueAt(index.row(), field);
        if (!v)
            return QString();
        QString text = valueToText(*v);
        // The field type is only reached with a valid field, since valueAt returns null for -1.
        if (m_ds->fieldDefs()[field].type == FieldType::Memo) {
            // A memo's lines side by side: the cell keeps one line of height.
            text.replace(QLatin1String("\r\n"), QLatin1String(" "));
            text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        }
        return text;
    }
    case Qt::EditRole: {
        const QVariant *v = valueAt(index.row(), field);
        return v ? valueToText(*v) : QString();
    }
    case Qt::CheckStateRole:
        if (!col.checkBox)
            return {};
        return checkStateOf(valueAt(index.row(), field));
    case Qt::TextAlignmentRole: {
        // Columns without a field get no alignment; number types are right-aligned.
        if (field < 0 || !m_ds)
            return {};
        const FieldType t = m_ds->fieldDefs()[field].type;
        const bool number = t == FieldType::Integer || t == FieldType::Float || t == FieldType::Decimal;
        return int((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() >= m_columns.size())
        return f;
    const ModelColumn &col = m_columns[index.column()];
    // The row being inserted is editable even when the model itself is not.
    const bool rowEditable = m_editable || viewRowOf(index.row()) == -1;
    if (rowEditable && !col.readOnly && m_fields[index.column()] >= 0)
        f |= col.checkBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // flags decides editability, so setData obeys the same rules as the view.
    if (!index.isValid() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const ModelColumn &col = m_columns[index.column()];
    const int field = m_fields[index.column()];
    QVariant newValue;
    if (col.checkBox) {
        if (role != Qt::CheckStateRole)
            return false;
        // Any check state other than Checked, including partial, writes "0".
        newValue = value.toInt() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
    } else if (role == Qt::EditRole) {
        newValue = value.toString();
    } else {
        return false;
    }
    DataSet *ds = m_ds;
    try {
        const int view = viewRowOf(index.row());
        // recNo is 1-based, so view row 4 means setRecNo(5). The move is skipped for the record
        // already being edited, which keeps its edit open.
        if (view >= 0 && !(ds->isEditing() && view == ds->currentRow()))
            ds->setRecNo(view + 1);
        // The insert-buffer row can only be written while the dataset is still inserting.
        if (view == -1 && ds->state() != DataSetState::Insert)
            return false;
        if (!ds->isEditing())
            ds->edit();
        ds->field(field)->setValue(newValue);
    } catch (...) {
        Dialogs::showCurrentError();
        return false;
    }
    return true;
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_columns.size() ? m_columns[section].title : QVariant();
    // Vertical headers show an empty text rather than row numbers.
    return QString();
}

} // namespace kv
