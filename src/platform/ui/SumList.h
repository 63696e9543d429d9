#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVector>

#include "data/DataSet.h"

namespace kv {

// Sums of number fields over every record of a dataset, for the grid's footers. Computed in
// one pass when first asked after a change and kept up to date incrementally for single posts,
// inserts and deletes; a re-order of the same rows (a sort) keeps them as they are.
class KV_PLATFORM_EXPORT SumList : public QObject {
    Q_OBJECT
public:
    explicit SumList(QObject *parent = nullptr);

    DataSet *dataSet() const { return m_ds; }
    void setDataSet(DataSet *dataSet);
    void setFields(const QStringList &fields); // names, ignoring case
    const QStringList &fields() const { return m_names; }

    bool active() const { return m_active; }
    void setActive(bool on);

    double sum(const QString &field) const;
    int recordCount() const;
    void recompute() const;
    bool isValid() const { return m_valid; }
    void invalidate();

    // Brackets a change that only re-orders the rows.
    void beginReorder();
    void endReorder();

signals:
    void changed();

private:
    void reset();
    void snapshotCurrent();
    void addRow(const Row &row, double sign) const;

    QPointer<DataSet> m_ds;
    QList<QMetaObject::Connection> m_connections;
    QStringList m_names;
    bool m_active = true;
    int m_reordering = 0;
    int m_countAtReorder = -1;

    mutable QVector<int> m_fieldIndex;
    mutable QVector<double> m_sums;
    mutable bool m_valid = false;

    // The values of the current record (a delete takes them away) and of the record as it
    // was when its edit began (a post replaces them).
    int m_currentView = -1;
    QVector<QVariant> m_currentValues;
    int m_editView = -1;
    QVector<QVariant> m_editValues;
};

} // namespace kv
