/*
 * Keeps per-field totals for a dataset's records and follows the dataset's signals to keep them
 * current without re-reading every row. setFields resolves names to field indices, and sum
 * recomputes in one pass whenever m_valid is false. Each insert adds the new row; a delete
 * subtracts the current-row snapshot, and a post subtracts the edit-start snapshot and adds the
 * stored row. Any event these snapshots cannot account for clears m_valid, so the next sum pays
 * for a full pass.
 */
#include "ui/SumList.h"

namespace kv {

SumList::SumList(QObject *parent) : QObject(parent) {}

void SumList::setDataSet(DataSet *dataSet)
{
    if (m_ds == dataSet)
        return;
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_ds = dataSet;
    if (dataSet) {
        m_connections << connect(dataSet, &DataSet::rowsReset, this, &SumList::reset)
                      << connect(dataSet, &DataSet::rowInserted, this, [this](int pos) {
                             // An insert at a position outside the records cannot be added, so the
                             // totals are marked stale instead.
                             if (m_valid && pos >= 0 && pos < m_ds->recordCount())
                                 addRow(m_ds->rowAt(pos), 1.0);
                             else
                                 m_valid = false;
                             emit changed();
                         })
                      << connect(dataSet, &DataSet::rowRemoved, this, [this](int pos) {
                             // A delete can only be undone from the snapshot of the current
                             // record, taken before the row vanished; a snapshot taken under a
                             // different field list (size mismatch) would subtract wrong values.
                             if (m_valid && pos == m_currentView && m_currentValues.size() == m_fieldIndex.size()) {
                                 // The snapshot is spread back to dataset positions, so addRow can
                                 // read it like a stored row.
                                 Row old(m_ds->fieldCount());
                                 for (int k = 0; k < m_fieldIndex.size(); ++k)
                                     if (m_fieldIndex[k] >= 0)
                                         old[m_fieldIndex[k]] = m_currentValues[k];
                                 addRow(old, -1.0);
                             } else {
                                 m_valid = false;
                             }
                             m_currentView = -1;
                             emit changed();
                         })
                      << connect(dataSet, &DataSet::rowUpdated, this, [this](int pos) {
                             // For a post, the old values come from the snapshot taken when Edit
                             // began, and the new ones from the stored row: with an old 10 and a
                             // new 25, the total moves by -10 + 25 = +15.
                             if (m_valid && pos == m_editView && m_editValues.size() == m_fieldIndex.size() &&
                                 pos < m_ds->recordCount()) {
                                 Row old(m_ds->fieldCount());
                                 for (int k = 0; k < m_fieldIndex.size(); ++k)
                                     if (m_fieldIndex[k] >= 0)
                                         old[m_fieldIndex[k]] = m_editValues[k];
                                 addRow(old, -1.0);
                                 addRow(m_ds->rowAt(pos), 1.0);
                             } else {
                                 m_valid = false;
                             }
                             m_editView = -1;
                             // A post can change the current record's values, so the delete
                             // snapshot is refreshed.
                             snapshotCurrent();
                             emit changed();
                         })
                      << connect(dataSet, &DataSet::stateChanged, this, [this] {
                             // The stored row still holds the values from before the edit.
                             m_editView = -1;
                             m_editValues.clear();
                             if (m_ds->state() != DataSetState::Edit)
                                 return;
                             const int cur = m_ds->currentRow();
                             if (cur < 0 || cur >= m_ds->recordCount())
                                 return;
                             const Row &row = m_ds->rowAt(cur);
                             m_editView = cur;
                             for (int f : std::as_const(m_fieldIndex))
                                 m_editValues.append(f >= 0 ? row.value(f) : QVariant());
                         })
                      << connect(dataSet, &DataSet::currentChanged, this, [this] { snapshotCurrent(); })
                      << connect(dataSet, &QObject::destroyed, this, [this] {
                             // The sender is gone and so are its connections, so the handles are
                             // dropped and the totals marked stale.
                             m_connections.clear();
                             invalidate();
                         });
    }
    reset();
}

void SumList::setFields(const QStringList &fields)
{
    m_names = fields;
    invalidate();
    snapshotCurrent();
}

void SumList::setActive(bool on)
{
    m_active = on;
    emit changed();
}

void SumList::invalidate()
{
    m_valid = false;
    m_fieldIndex.clear();
    // A name missing from the dataset, or any name while the dataset is closed, gets index -1 and
    // sums to zero.
    if (m_ds && m_ds->active())
        for (const QString &n : std::as_const(m_names)) {
            Field *f = m_ds->findField(n);
            m_fieldIndex.append(f ? f->index() : -1);
        }
    else
        m_fieldIndex.fill(-1, m_names.size());
    m_sums.fill(0.0, m_names.size());
    emit changed();
}

void SumList::beginReorder()
{
    // Only the outermost bracket records the row count; nested brackets just deepen the count.
    if (m_reordering++ == 0)
        m_countAtReorder = m_ds && m_ds->active() ? m_ds->recordCount() : -1;
}

void SumList::endReorder()
{
    if (m_reordering > 0)
        --m_reordering;
}

void SumList::reset()
{
    // Sums survive a reset only inside a re-order bracket, and only if the record count still
    // matches the one seen when the bracket opened.
    const bool sameRows = m_reordering > 0 && m_valid && m_ds && m_countAtReorder == m_ds->recordCount();
    if (!sameRows)
        invalidate();
    // Row positions may have moved, so the current-record snapshot is always retaken.
    snapshotCurrent();
}

void SumList::snapshotCurrent()
{
    m_currentView = -1;
    m_currentValues.clear();
    if (!m_ds || !m_ds->active())
        return;
    const int cur = m_ds->currentRow();
    if (cur < 0 || cur >= m_ds->recordCount())
        return;
    const Row &row = m_ds->rowAt(cur);
    m_currentView = cur;
    for (int f : std::as_const(m_fieldIndex))
        m_currentValues.append(f >= 0 ? row.value(f) : QVariant());
}

static inline bool numberOf(const QVariant &v, double &out)
{
    switch (v.typeId()) {
    case QMetaType::Double:
        out = *static_cast<const double *>(v.constData());
        return true;
    case QMetaType::LongLong:
        out = double(*static_cast<const qlonglong *>(v.constData()));
        return true;
    case QMetaType::Int:
        out = *static_cast<const int *>(v.constData());
        return true;
    case QMetaType::UnknownType:
        return false;
    default: {
        bool ok = false;
        out = v.toDouble(&ok);
        return ok;
    }
    }
}

// Sign +1.0 adds a row to the totals and -1.0 takes it out; unresolved, out-of-range and
// non-numeric fields leave their sum unchanged.
void SumList::addRow(const Row &row, double sign) const
{
    for (int k = 0; k < m_fieldIndex.size(); ++k) {
        const int f = m_fieldIndex[k];
        double x;
        if (f >= 0 && f < row.size() && numberOf(row[f], x))
            m_sums[k] += sign * x;
    }
}

void SumList::recompute() const
{
    const int k = int(m_fieldIndex.size());
    m_sums.fill(0.0, k);
    if (m_ds && m_ds->active() && k > 0) {
        const int n = m_ds->recordCount();
        const int *idx = m_fieldIndex.constData();
        double *sums = m_sums.data();
        // Rows live in separate blocks: fetch a few rows ahead so the pass is not a chain of
        // cache misses.
        constexpr int ahead = 8;
        for (int i = 0; i < n; ++i) {
            if (i + ahead < n) {
                const QVariant *next = m_ds->rowAt(i + ahead).constData();
                for (int j = 0; j < k; ++j)
                    if (idx[j] >= 0)
                        __builtin_prefetch(next + idx[j]);
            }
            const Row &row = m_ds->rowAt(i);
            for (int j = 0; j < k; ++j) {
                double x;
                if (idx[j] >= 0 && numberOf(row[idx[j]], x))
                    sums[j] += x;
            }
        }
    }
    // The totals are marked valid even with no active dataset, where every sum stays zero.
    m_valid = true;
}

double SumList::sum(const QString &field) const
{
    if (!m_valid)
        recompute();
    // The first name that matches, ignoring case, wins; an unknown field reads as zero.
    for (int k = 0; k < m_names.size(); ++k)
        if (m_names[k].compare(field, Qt::CaseInsensitive) == 0)
            return k < m_sums.size() ? m_sums[k] : 0.0;
    return 0.0;
}

int SumList::recordCount() const { return m_ds && m_ds->active() ? m_ds->recordCount() : 0; }

} // namespace kv
