#include "data/ClientDataSet.h"

#include <QDateTime>
#include <algorithm>

#include "data/FilterExpression.h"
#include "data/SqlTableName.h"

namespace kv {

ClientDataSet::ClientDataSet(QObject *parent) : DataSet(parent) {}
ClientDataSet::~ClientDataSet() = default;

QString ClientDataSet::updateTableName() const
{
    return m_updateTable.isEmpty() ? outerTableName(m_commandText) : m_updateTable;
}

void ClientDataSet::doOpen(FieldDefs &defs, QVector<Row> &rows)
{
    if (m_local) {
        defs = m_localDefs;
        return;
    }
    if (!m_remote)
        throw Error(QStringLiteral("%1: Missing data provider or data packet").arg(objectName()));
    if (m_commandText.trimmed().isEmpty())
        throw Error(QStringLiteral("%1: No SQL statement available").arg(objectName()));
    ResultSet rs = m_remote->open(m_commandText);
    defs = std::move(rs.fields);
    rows = std::move(rs.rows);
}

void ClientDataSet::doClose()
{
    m_log.clear();
    m_logOrder.clear();
    m_indexName.clear();
    m_indexes.clear();
}

void ClientDataSet::createDataSet(const FieldDefs &defs)
{
    close();
    m_local = true;
    m_localDefs = defs;
    open();
}

void ClientDataSet::copyDataFrom(const DataSet &source)
{
    close();
    m_local = true;
    m_localDefs = source.fieldDefs();
    QVector<Row> rows;
    rows.reserve(source.recordCount());
    for (int i = 0; i < source.recordCount(); ++i)
        rows.append(source.rowAt(i));
    openWith(m_localDefs, std::move(rows));
    applyFilter();
}

void ClientDataSet::appendInserted(QVector<Row> rows)
{
    checkActive();
    checkBrowseMode();
    if (!m_canInsert)
        throw Error(QStringLiteral("%1: Inserts not allowed").arg(objectName()));
    const int fields = fieldCount();
    for (const Row &r : rows)
        if (r.size() != fields)
            throw Error(QStringLiteral("%1: a row of %2 values for %3 fields").arg(objectName()).arg(r.size()).arg(fields));
    // Room for every entry at once: a batch of thousands of rows grows neither table on the way.
    m_logOrder.reserve(m_logOrder.size() + rows.size());
    m_log.reserve(m_log.size() + rows.size());
    for (Row &r : rows) {
        const int slot = appendSlot(std::move(r));
        m_log.insert(slot, LogEntry{UpdateStatus::Inserted, {}});
        m_logOrder.append(slot);
    }
    changed();
    rebuildView();
    refreshControls();
    if (recordCount() > 0)
        first();
}

// ---------------------------------------------------------------- persistence hooks

void ClientDataSet::doInsert(int, Row &)
{
    if (!m_canInsert)
        throw Error(QStringLiteral("%1: Inserts not allowed").arg(objectName()));
}

void ClientDataSet::doUpdate(int, const Row &, Row &)
{
    if (!m_canModify)
        throw Error(QStringLiteral("%1: Modifications not allowed").arg(objectName()));
}

void ClientDataSet::doDelete(int, const Row &)
{
    if (!m_canDelete)
        throw Error(QStringLiteral("%1: Deletes not allowed").arg(objectName()));
}

void ClientDataSet::didInsert(int slot)
{
    m_log.insert(slot, LogEntry{UpdateStatus::Inserted, {}});
    m_logOrder.append(slot);
}

namespace {

// Whether two stored values are the same, told cheaply for the stored types (see FieldDef.h);
// any value it cannot tell counts as changed, which only keeps a value more than needed.
bool sameStoredValue(const QVariant &a, const QVariant &b)
{
    const int type = a.typeId();
    if (type != b.typeId())
        return false;
    switch (type) {
    case QMetaType::UnknownType:
        return true;
    case QMetaType::QString:
        return *static_cast<const QString *>(a.constData()) == *static_cast<const QString *>(b.constData());
    case QMetaType::LongLong:
        return *static_cast<const qlonglong *>(a.constData()) == *static_cast<const qlonglong *>(b.constData());
    case QMetaType::Double:
        return *static_cast<const double *>(a.constData()) == *static_cast<const double *>(b.constData());
    case QMetaType::Bool:
        return *static_cast<const bool *>(a.constData()) == *static_cast<const bool *>(b.constData());
    case QMetaType::QDateTime: {
        const QDateTime &x = *static_cast<const QDateTime *>(a.constData());
        const QDateTime &y = *static_cast<const QDateTime *>(b.constData());
        return x == y && x.timeSpec() == y.timeSpec() && x.offsetFromUtc() == y.offsetFromUtc();
    }
    default:
        return false;
    }
}

} // namespace

void ClientDataSet::keepReadValues(LogEntry &entry, const Row &before, const Row &now) const
{
    const auto kept = [&entry](int field) {
        for (const ReadValue &v : std::as_const(entry.readValues))
            if (v.field == field)
                return true;
        return false;
    };
    const bool first = entry.readValues.isEmpty();
    const int fields = int(std::min(before.size(), now.size()));
    int set = 0;
    for (int f = 0; f < fields; ++f)
        set += fieldSetInEdit(f) ? 1 : 0;
    if (set == 0)
        return;
    entry.readValues.reserve(entry.readValues.size() + set);
    for (int f = 0; f < fields; ++f) {
        // Only a field the edit set can have changed; one changed before keeps the value it
        // was read with.
        if (fieldSetInEdit(f) && !sameStoredValue(before[f], now[f]) && (first || !kept(f)))
            entry.readValues.append({f, before[f]});
    }
}

Row ClientDataSet::readRow(int slot, const LogEntry &entry) const
{
    Row row = slotValues(slot);
    for (const ReadValue &v : entry.readValues)
        row[v.field] = v.value;
    return row;
}

void ClientDataSet::didUpdate(int slot, const Row &before)
{
    auto it = m_log.find(slot);
    if (it == m_log.end()) {
        it = m_log.insert(slot, LogEntry{UpdateStatus::Modified, {}});
        m_logOrder.append(slot);
    }
    // An inserted row stays an insert; a modified row keeps the values it was read with.
    if (it->status == UpdateStatus::Modified)
        keepReadValues(*it, before, slotValues(slot));
}

void ClientDataSet::didDelete(int slot, const Row &)
{
    // The storage of a deleted record keeps its values: the log needs no copy of them.
    auto it = m_log.find(slot);
    if (it == m_log.end()) {
        m_log.insert(slot, LogEntry{UpdateStatus::Deleted, {}});
        m_logOrder.append(slot);
    } else if (it->status == UpdateStatus::Inserted) {
        forget(slot); // never reached the server: nothing to send
    } else {
        it->status = UpdateStatus::Deleted; // keeps the values as read from the server
    }
}

void ClientDataSet::forget(int slot)
{
    m_log.remove(slot);
    m_logOrder.removeOne(slot);
}

// ---------------------------------------------------------------- change log

UpdateStatus ClientDataSet::updateStatus() const
{
    if (state() == DataSetState::Insert)
        return UpdateStatus::Inserted;
    const int slot = currentSlot();
    auto it = m_log.constFind(slot);
    return it == m_log.constEnd() ? UpdateStatus::Unmodified : it->status;
}

UpdateStatus ClientDataSet::updateStatusOfView(int viewRow) const
{
    auto it = m_log.constFind(slotOfView(viewRow));
    return it == m_log.constEnd() ? UpdateStatus::Unmodified : it->status;
}

std::unique_ptr<ClientDataSet> ClientDataSet::delta() const
{
    auto d = std::make_unique<ClientDataSet>();
    d->setObjectName(objectName() + QStringLiteral("Delta"));
    d->m_local = true;
    d->m_localDefs = fieldDefs();
    QVector<Row> rows;
    rows.reserve(m_logOrder.size());
    for (int slot : m_logOrder) {
        const LogEntry &e = m_log[slot];
        rows.append(e.status == UpdateStatus::Deleted ? readRow(slot, e) : slotValues(slot));
    }
    d->openWith(fieldDefs(), std::move(rows));
    for (int i = 0; i < m_logOrder.size(); ++i) {
        // The delta's rows hold the current values of a modified record and the values read of
        // a deleted one; the read values over either give the record as read.
        const LogEntry &e = m_log[m_logOrder[i]];
        d->m_log.insert(i, e);
        d->m_logOrder.append(i);
    }
    return d;
}

void ClientDataSet::mergeChangeLog()
{
    m_log.clear();
    m_logOrder.clear();
}

void ClientDataSet::cancelUpdates()
{
    if (!active())
        return;
    cancel();
    for (int slot : m_logOrder) {
        const LogEntry &e = m_log[slot];
        switch (e.status) {
        case UpdateStatus::Inserted:
            killSlot(slot);
            break;
        case UpdateStatus::Modified:
            setSlotValues(slot, readRow(slot, e));
            break;
        case UpdateStatus::Deleted:
            reviveSlot(slot, readRow(slot, e));
            break;
        case UpdateStatus::Unmodified:
            break;
        }
    }
    m_log.clear();
    m_logOrder.clear();
    rebuildView();
    refreshControls();
    if (recordCount() > 0)
        first();
}

int ClientDataSet::applyUpdates(int maxErrors, bool mergeAccepted)
{
    checkActive();
    checkBrowseMode();
    if (m_logOrder.isEmpty())
        return 0;
    if (!m_remote)
        throw Error(QStringLiteral("%1: Missing data provider or data packet").arg(objectName()));
    ApplyRequest request;
    request.table = updateTableName();
    if (request.table.isEmpty())
        throw Error(QStringLiteral("%1: Unable to resolve the table to update").arg(objectName()));
    request.fields = fieldDefs();
    request.rows.reserve(m_logOrder.size());
    for (int slot : std::as_const(m_logOrder)) {
        const LogEntry &e = *m_log.constFind(slot);
        DeltaRow &r = request.rows.emplaceBack(); // made in place: thousands of rows
        switch (e.status) {
        case UpdateStatus::Inserted:
            r.kind = UpdateKind::Insert;
            r.current = slotValues(slot);
            break;
        case UpdateStatus::Modified:
            r.kind = UpdateKind::Modify;
            r.original = readRow(slot, e);
            r.current = slotValues(slot);
            break;
        default:
            r.kind = UpdateKind::Delete;
            r.original = readRow(slot, e);
            break;
        }
    }

    QVector<int> cancelled;
    auto onRefused = [&](int index, const ServerError &error) {
        if (!onReconcileError)
            return true;
        const DeltaRow &r = request.rows[index];
        ClientDataSet row;
        row.setObjectName(objectName());
        row.m_local = true;
        row.m_localDefs = request.fields;
        row.openWith(request.fields, {r.kind == UpdateKind::Delete ? r.original : r.current});
        switch (onReconcileError(row, error, r.kind)) {
        case ReconcileAction::Abort:
            return false;
        case ReconcileAction::Cancel:
            cancelled.append(index);
            return true;
        case ReconcileAction::Skip:
            return true;
        }
        return true;
    };
    const ApplyOutcome outcome = m_remote->applyDelta(request, maxErrors, onRefused);
    if (outcome.rolledBack || !mergeAccepted)
        return outcome.errorCount;

    // Accepted rows become part of the data; refused rows stay pending (or are reverted when
    // the reconcile handler cancelled them).
    if (outcome.accepted.size() == m_logOrder.size()) {
        // Every row taken, as in most applies: the log goes as a whole instead of entry by entry.
        m_log.clear();
        m_logOrder.clear();
        return outcome.errorCount;
    }
    QVector<bool> done(request.rows.size(), false);
    for (int i : outcome.accepted)
        done[i] = true;
    QVector<int> remaining;
    bool viewChanged = false;
    for (int i = 0; i < m_logOrder.size(); ++i) {
        const int slot = m_logOrder[i];
        if (done[i]) {
            m_log.remove(slot);
            continue;
        }
        if (cancelled.contains(i)) {
            const LogEntry e = m_log.take(slot);
            if (e.status == UpdateStatus::Inserted)
                killSlot(slot);
            else if (e.status == UpdateStatus::Modified)
                setSlotValues(slot, readRow(slot, e));
            else
                reviveSlot(slot, readRow(slot, e));
            viewChanged = true;
            continue;
        }
        remaining.append(slot);
    }
    m_logOrder = std::move(remaining);
    if (viewChanged) {
        rebuildView();
        refreshControls();
    }
    return outcome.errorCount;
}

// ---------------------------------------------------------------- indexes

QVector<SortKey> ClientDataSet::keysFor(const IndexDef &def) const
{
    const auto split = [](const QString &s) {
        QStringList out;
        for (const QString &p : s.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            out.append(p.trimmed().toLower());
        return out;
    };
    const QStringList desc = split(def.descFields), ci = split(def.caseInsFields);
    QVector<SortKey> keys;
    for (const QString &name : def.fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        SortKey k;
        k.field = fieldByName(name.trimmed())->index();
        k.descending = desc.contains(name.trimmed().toLower());
        k.caseInsensitive = ci.contains(name.trimmed().toLower());
        keys.append(k);
    }
    return keys;
}

void ClientDataSet::addIndex(const IndexDef &def)
{
    checkActive();
    if (hasIndex(def.name))
        throw Error(QStringLiteral("%1: Index '%2' already exists").arg(objectName(), def.name));
    keysFor(def); // validates the field names
    m_indexes.append(def);
}

void ClientDataSet::deleteIndex(const QString &name)
{
    for (int i = 0; i < m_indexes.size(); ++i) {
        if (m_indexes[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            m_indexes.remove(i);
            if (m_indexName.compare(name, Qt::CaseInsensitive) == 0)
                setIndexName(QString());
            return;
        }
    }
    throw Error(QStringLiteral("%1: Index '%2' not found").arg(objectName(), name));
}

QStringList ClientDataSet::indexNames() const
{
    QStringList out;
    for (const IndexDef &d : m_indexes)
        out.append(d.name);
    return out;
}

bool ClientDataSet::hasIndex(const QString &name) const
{
    for (const IndexDef &d : m_indexes)
        if (d.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void ClientDataSet::setIndexName(const QString &name)
{
    if (!name.isEmpty() && !hasIndex(name))
        throw Error(QStringLiteral("%1: Index '%2' not found").arg(objectName(), name));
    m_indexName = name;
    applyIndex();
}

void ClientDataSet::setIndexFieldNames(const QString &fields)
{
    m_indexName.clear();
    if (!active())
        return;
    setSortKeys(fields.trimmed().isEmpty() ? QVector<SortKey>() : keysFor(IndexDef{{}, fields, {}, {}}));
}

void ClientDataSet::applyIndex()
{
    if (!active())
        return;
    for (const IndexDef &d : m_indexes) {
        if (d.name.compare(m_indexName, Qt::CaseInsensitive) == 0 && !m_indexName.isEmpty()) {
            setSortKeys(keysFor(d));
            return;
        }
    }
    setSortKeys({});
}

// ---------------------------------------------------------------- filter

void ClientDataSet::setFilter(const QString &text)
{
    m_filterText = text;
    applyFilter();
}

void ClientDataSet::setFiltered(bool on)
{
    m_filtered = on;
    applyFilter();
}

void ClientDataSet::applyFilter()
{
    if (!m_filtered || m_filterText.trimmed().isEmpty()) {
        setRowFilter(nullptr);
        return;
    }
    auto expr = std::make_shared<FilterExpression>(m_filterText);
    setRowFilter([expr](const DataSet &ds, const Row &row) { return expr->accepts(ds.fieldDefs(), row); });
}

} // namespace kv
