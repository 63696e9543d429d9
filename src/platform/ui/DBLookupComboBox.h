#pragma once

#include <QLineEdit>
#include <QPointer>

#include "ui/DataSource.h"

class QTableView;

namespace kv {

class DataSetModel;

// A column of a lookup box's drop-down list.
struct LookupColumn {
    LookupColumn(QString fieldName = {}, QString title = {}, int width = 0)
        : fieldName(std::move(fieldName)), title(std::move(title)), width(width) {}
    LookupColumn(const char *fieldName, const char *title, int width = 0)
        : LookupColumn(QString::fromUtf8(fieldName), QString::fromUtf8(title), width) {}
    QString fieldName;
    QString title;
    int width; // 0: a default width
};

// The editable drop-down lookup box. Its list comes from the dataset of the list source; the
// drop-down shows the declared columns of that list with their titles and widths. Picking a row
// shows the row's list field and (when the box is bound) writes the row's key field into the
// bound field of the box's own dataset. The user may also type: the text stays as typed until
// the window's exit handler (ValidateLookupText for the site boxes) turns it into a listed
// value. A bound box follows the current record, showing the list text of the key it holds.
class KV_PLATFORM_EXPORT DBLookupComboBox : public QLineEdit {
    Q_OBJECT
public:
    explicit DBLookupComboBox(QWidget *parent = nullptr);
    ~DBLookupComboBox() override;

    // --- the bound field (optional)
    DataSource *dataSource() const { return m_link->dataSource(); }
    void setDataSource(DataSource *source) { m_link->setDataSource(source); }
    const QString &dataField() const { return m_link->fieldName(); }
    void setDataField(const QString &name) { m_link->setFieldName(name); }
    Field *field() const { return m_link->field(); }

    // --- the list
    DataSource *listSource() const { return m_listSource; }
    void setListSource(DataSource *source);
    DataSet *listDataSet() const;
    // The list field whose value a bound field receives.
    const QString &keyField() const { return m_keyField; }
    void setKeyField(const QString &name);
    // The list field the box shows.
    const QString &listField() const { return m_listField; }
    void setListField(const QString &name);
    // A further list field that typed text may name a row by (the site code of a site box).
    const QString &indexField() const { return m_indexField; }
    void setIndexField(const QString &name) { m_indexField = name; }

    const QVector<LookupColumn> &dropDownColumns() const { return m_columns; }
    void setDropDownColumns(const QVector<LookupColumn> &columns);
    int dropDownRows() const { return m_dropDownRows; }
    void setDropDownRows(int rows) { m_dropDownRows = std::max(1, rows); }

    // Shows a text. When the box is bound and its dataset is being edited, the field receives
    // the key of the listed row whose list field is that text (the text itself when none is,
    // nothing for an empty text). Calls through a QLineEdit pointer only show the text.
    void setText(const QString &text);

    // --- the drop-down
    void showDropDown();
    void hideDropDown();
    bool isDropDownVisible() const;
    QTableView *dropDownView() const { return m_view; }
    // What picking a row of the list (a view row of the list dataset) does.
    void selectListRow(int viewRow);

signals:
    // The focus moved to another control of the window: the exit handler's moment.
    void exited();
    // A row was picked from the drop-down.
    void listRowSelected(int viewRow);

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reload();
    void typed(const QString &text);
    void writeText(const QString &text);
    QVariant keyOfText(const QString &text) const;
    QString textOfKey(const QVariant &key) const;
    void applyColumns();

    FieldDataLink *m_link;
    QPointer<DataSource> m_listSource;
    QString m_keyField;
    QString m_listField;
    QString m_indexField;
    QVector<LookupColumn> m_columns;
    int m_dropDownRows = 16;
    QTableView *m_view = nullptr;
    DataSetModel *m_listModel = nullptr;
    bool m_loading = false;
};

} // namespace kv
