#pragma once

#include <QAbstractTableModel>
#include <QPointer>

#include "data/DataSet.h"

namespace kv {

// One column of a DataSetModel.
struct ModelColumn {
    ModelColumn(QString fieldName = {}, QString title = {}, bool checkBox = false, bool readOnly = false)
        : fieldName(std::move(fieldName)), title(std::move(title)), checkBox(checkBox), readOnly(readOnly) {}
    QString fieldName; // empty: a column that shows nothing (a row-number column)
    QString title;
    bool checkBox;     // "1" ticked, "0" (or nothing) not; edits write "1"/"0"
    bool readOnly;
};

// The rows of any dataset as a table for item views. It reads the dataset's rows in place
// (nothing is copied, so 200,000 rows cost nothing to show) and follows the dataset's
// notifications: posts, deletes, re-orders, the record being inserted (shown as an extra row
// where the dataset will put it) and the record being edited (shown with the edited values).
// While the dataset's controls are disabled it hears nothing and only guards its reads; the
// dataset tells it everything once the controls are enabled again.
//
// Without declared columns every field of the dataset is a column.
class KV_PLATFORM_EXPORT DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(QObject *parent = nullptr);
    ~DataSetModel() override;

    DataSet *dataSet() const { return m_ds; }
    void setDataSet(DataSet *dataSet);

    void setColumns(const QVector<ModelColumn> &columns);
    void appendColumn(const ModelColumn &column);
    void setColumn(int column, const ModelColumn &def);
    const QVector<ModelColumn> &columns() const { return m_columns; }
    bool hasDeclaredColumns() const { return m_declared; }
    // Index of the dataset field shown in a column; -1 when none.
    int fieldOfColumn(int column) const;

    // Whether setData may change the dataset (the grid allows updates).
    void setEditable(bool on) { m_editable = on; }
    bool editable() const { return m_editable; }

    // --- rows of the model and of the dataset's view
    // The dataset's view row shown in a model row; -1 for the record being inserted, -2 when
    // the row shows nothing.
    int viewRowOf(int modelRow) const;
    int modelRowOf(int viewRow) const;
    // The model row of the dataset's current record (the inserted one while inserting).
    int currentModelRow() const;
    int insertRow() const { return m_defial == Special::InsertBuffer ? m_virtual : -1; }

    // Text and value of a cell as the grid shows them (check-box columns show no text).
    QString cellText(int modelRow, int column) const;
    QVariant cellValue(int modelRow, int column) const;

    // --- QAbstractItemModel
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // The dataset's current record moved to this model row (-1: none).
    void currentRowChanged(int modelRow);
    // The dataset's state changed (browse, edit, insert...).
    void dataSetStateChanged();

private:
    enum class Special { None, InsertBuffer, Ghost, ViewRow };

    void rowsReset();
    void stateChanged();
    void rowInserted(int viewRow);
    void rowRemoved(int viewRow);
    void rowUpdated(int viewRow);
    void fieldChanged(int field);
    void currentChanged(int viewRow);
    void resolveFields();
    bool consistent(int expectedViewRows) const;
    const QVariant *valueAt(int modelRow, int field) const;
    void rowChanged(int modelRow);

    QPointer<DataSet> m_ds;
    QList<QMetaObject::Connection> m_connections;
    QVector<ModelColumn> m_columns;
    QVector<int> m_fields; // per column
    bool m_declared = false;
    bool m_editable = false;

    // Rows as views know them. The dataset announces changes after making them, so while a
    // change is being announced the model still presents the rows as they were: a view row
    // not yet announced (the hole), and one model row shown apart from the view (the virtual
    // row: the record being inserted, a deleted row, or a posted insert in its old place).
    int m_rows = 0;
    int m_virtual = -1;
    Special m_defial = Special::None;
    int m_defialViewRow = -1;
    int m_hole = -1;
};

} // namespace kv
