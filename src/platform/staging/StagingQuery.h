#pragma once

#include <QPointer>
#include <QString>
#include <QVector>

#include "data/DataSet.h"
#include "staging/StagingDatabase.h"

namespace kv {

// A dataset over the staging store, the entry windows' adoInput: it opens select text, and
// writes each post or delete straight to the file (on disk when it returns, or with the
// enclosing StagingDatabase::Transaction). Rows are written back by rowid, so only a select
// over a single table can be edited; columns computed in the select are read-only.
class KV_PLATFORM_EXPORT StagingQuery : public DataSet {
    Q_OBJECT
public:
    explicit StagingQuery(StagingDatabase *database = nullptr, QObject *parent = nullptr);
    ~StagingQuery() override;

    void setDatabase(StagingDatabase *database); // closes the dataset
    StagingDatabase *database() const { return m_db; }

    // Replacing the text closes the dataset, as changing a query's text does.
    void setSql(const QString &text);
    const QString &sql() const { return m_sql; }

    // Runs a statement (desktop-database dialect, StagingDatabase::execute) after closing the
    // dataset; the text becomes the query's text. Returns the rows the statement changed.
    int execSql(const QString &text);
    int execSql() { return execSql(m_sql); }

    // The recordset sort text: "BILL_CODE, WEIGHT DESC" (field names ignore case; ASC or DESC
    // after a name). Empty text restores the natural order. An unknown field raises kv::Error.
    // The sort belongs to the open dataset: closing it clears the text.
    void setSort(const QString &text);
    const QString &sort() const { return m_sort; }

    // Whether the open select can be written back (a plain select over one table).
    bool editable() const { return !m_table.isEmpty(); }
    const QString &tableName() const { return m_table; }

protected:
    void doOpen(FieldDefs &defs, QVector<Row> &rows) override;
    void doClose() override;
    void doInsert(int slot, Row &values) override;
    void doUpdate(int slot, const Row &values, const FieldChanges &changes) override;
    void doDelete(int slot, const Row &values) override;

private:
    StagingDatabase &db() const;
    void checkEditable() const;
    qint64 rowIdOf(int slot) const;
    void setRowId(int slot, qint64 rowId);
    void readRow(StagingDatabase::Statement &q, int firstColumn, Row &row) const;
    void bindField(StagingDatabase::Statement &q, int index, int field, const QVariant &value) const;

    QPointer<StagingDatabase> m_db;
    QString m_sql;
    QString m_sort;
    QString m_table;              // the single table written back to; empty when read-only
    QVector<QString> m_origin;    // per field: its column in m_table, empty for computed ones
    QVector<FieldType> m_types;   // per field
    QVector<qint64> m_rowIds;     // per storage slot
};

} // namespace kv
