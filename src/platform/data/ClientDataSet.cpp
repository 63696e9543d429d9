/*
 * Keeps a change log on top of DataSet. After each posted insert, update or delete, DataSet calls
 * a did* hook, and these hooks record the slot's status in m_log and its first-change order in
 * m_logOrder. For modified and deleted records, the hooks also chain the field values as read into
 * the ReadValuePool. readRow rebuilds a record as read from its current values plus that chain,
 * and delta, cancelUpdates and apply all walk m_logOrder through it. apply sends the log as an
 * ApplyRequest, lets onReconcileError decide each refused row, and merges accepted rows out of the
 * log. Rows come either from the remote server's open of the command text or locally from
 * createDataSet or copyDataFrom; indexes and the filter become DataSet sort keys and a row filter.
 */
#include "data/ClientDataSet.h"

#include <QDateTime>
#include <algorithm>
#include <mutex>

#include "data/FilterExpression.h"
#include "data/SqlTableName.h"

namespace kv {

ClientDataSet::ClientDataSet(QObject *parent) : DataSet(parent) {}
ClientDataSet::~ClientDataSet() = default;

QString ClientDataSet::updateTableName() const
{
    // An explicit table name wins; otherwise the outermost FROM table of the command text is
    // taken, and apply throws if that comes out empty.
    return m_updateTable.isEmpty() ? outerTableName(m_commandText) : m_updateTable;
}

void ClientDataSet::doOpen(FieldDefs &defs, QVector<Row> &rows)
{
    // A local dataset reopens with its stored field definitions and no rows; copyDataFrom brings
    // its rows through openWith instead of open.
    if (m_local) {
        defs = m_localDefs;
        return;
    }
    if (!m_remote)
        throw Error(QStringLiteral("%1: Missing data provider or data packet").arg(objectName()));
    if (m_commandText.trimmed().isEmpty())
        throw Error(QStringLiteral("%1: No SQL statement available").arg(objectName()));
    // The server hands back fields and rows together; both are moved out rather than copied.
    ResultSet rs = m_remote->open(m_commandText);
    defs = std::move(rs.fields);
    rows = std::move(rs.rows);
}

void ClientDataSet::doClose()
{
    // Closing drops every pending change without sending it, along with any unresolved commit mark
    // and the index definitions.
    clearLog();
    m_indexName.clear();
    m_indexes.clear();
}

void ClientDataSet::createDataSet(const FieldDefs &defs)
{
    // Closing first clears any log and indexes; open then reaches doOpen with m_local set and
    // takes m_localDefs with zero rows.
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
    // postedRow takes a view row, so only records in the source's view are copied, in its current
    // order.
    rows.reserve(source.recordCount());
    for (int i = 0; i < source.recordCount(); ++i)
        rows.append(source.postedRow(i)); // a record being edited is copied as posted
    openWith(m_localDefs, std::move(rows));
    // Rebuilds the row filter from the current text and applies it to the copied rows.
    applyFilter();
}

void ClientDataSet::appendInserted(QVector<Row> rows)
{
    // checkBrowseMode posts or cancels any open record first, so the batch never mixes with a
    // half-edited one.
    checkActive();
    checkBrowseMode();
    if (!m_canInsert)
        throw Error(QStringLiteral("%1: Inserts not allowed").arg(objectName()));
    // Every row is checked before any is added, so a wrong width leaves the dataset unchanged.
    const int fields = fieldCount();
    for (const Row &r : rows)
        if (r.size() != fields)
            throw Error(QStringLiteral("%1: a row of %2 values for %3 fields").arg(objectName()).arg(r.size()).arg(fields));
    // Room for every entry at once: a batch of thousands of rows grows neither table on the way.
    m_logOrder.reserve(m_logOrder.size() + rows.size());
    // Example: 500 slots plus 2,000 new rows gives last = 2,500, and m_log grows to that once
    // instead of row by row in logEntry.
    if (const int last = slotCount() + int(rows.size()); size_t(last) > m_log.size())
        m_log.resize(size_t(last));
    for (Row &r : rows)
        logChange(appendSlot(std::move(r)), UpdateStatus::Inserted);
    // One rebuild and one refresh serve the whole batch instead of per-row signals.
    changed();
    rebuildView();
    refreshControls();
    if (recordCount() > 0)
        first();
}

// ---------------------------------------------------------------- persistence hooks

void ClientDataSet::doInsert(int, Row &)
{
    // Only the permission is checked; DataSet stores the row itself after this returns, and a
    // throw here leaves the record in insert.
    if (!m_canInsert)
        throw Error(QStringLiteral("%1: Inserts not allowed").arg(objectName()));
}

void ClientDataSet::doUpdate(int, const Row &, const FieldChanges &)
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
    // Each logged edit advances m_logEdits, so settleUnresolvedCommit can tell whether the log
    // moved on after a save whose answer was lost.
    ++m_logEdits;
    logChange(slot, UpdateStatus::Inserted);
}

// ---------------------------------------------------------------- change log storage

// The spare chunks of change logs, kept for the next log of the process: at most 64 MB. Never
// destroyed: a log may go while the process exits.
struct ClientDataSet::ReadValuePool::Spares {
    // 64 << 20 is 67,108,864 bytes; giveBack refuses a chunk that would take the spare list past
    // it.
    static constexpr size_t kMaxBytes = size_t(64) << 20;
    std::mutex lock;
    std::vector<Chunk> chunks;
};

ClientDataSet::ReadValuePool::Spares &ClientDataSet::ReadValuePool::spares()
{
    // Allocated once and never freed, so the list outlives static destructors that may still clear
    // a log while the process exits.
    static auto *s = new Spares;
    return *s;
}

ClientDataSet::ReadValuePool::Chunk ClientDataSet::ReadValuePool::takeChunk()
{
    {
        Spares &s = spares();
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.chunks.empty()) {
            Chunk c = std::move(s.chunks.back());
            s.chunks.pop_back();
            return c;
        }
    }
    // A fresh chunk holds kChunk default values: field 0, next -1, a null value.
    return std::make_unique<ReadValue[]>(kChunk);
}

void ClientDataSet::ReadValuePool::giveBack(Chunk chunk)
{
    Spares &s = spares();
    std::lock_guard<std::mutex> guard(s.lock);
    // A chunk is kept only while (count + 1) chunks fit under the bound; a refused chunk is freed
    // when it leaves this function.
    if ((s.chunks.size() + 1) * kChunk * sizeof(ReadValue) <= Spares::kMaxBytes)
        s.chunks.push_back(std::move(chunk));
}

int ClientDataSet::ReadValuePool::add(int field, QVariant &value, int next)
{
    // Indexes run on across chunks: with kChunk 1024, index 2,500 is chunk 2, position 452. A
    // chunk is taken only when m_used reaches the end of the last one, so kept values never move.
    const size_t chunk = size_t(m_used) / kChunk;
    if (chunk == m_chunks.size())
        m_chunks.push_back(takeChunk());
    ReadValue &v = m_chunks[chunk][size_t(m_used) % kChunk];
    v.field = field;
    v.next = next;
    v.value.swap(value); // the slot is empty: the value moves in and a null moves out
    // The returned index becomes the head of the record's chain; chains are built newest first.
    return m_used++;
}

void ClientDataSet::ReadValuePool::clear()
{
    for (size_t c = 0; c < m_chunks.size(); ++c) {
        // The values let go of what they hold; the chunk itself is kept for another log.
        const int used = std::min(kChunk, m_used - int(c) * kChunk);
        for (int i = 0; i < used; ++i)
            m_chunks[c][size_t(i)].value = QVariant();
        giveBack(std::move(m_chunks[c]));
    }
    m_chunks.clear();
    m_used = 0;
}

const ClientDataSet::LogEntry &ClientDataSet::logOf(int slot) const
{
    // Slots past m_log read as Unmodified with no chain, so callers need no bounds check.
    static const LogEntry none;
    return slot >= 0 && size_t(slot) < m_log.size() ? m_log[size_t(slot)] : none;
}

ClientDataSet::LogEntry &ClientDataSet::logEntry(int slot)
{
    // Growing to at least slotCount spares a resize for each later slot.
    if (size_t(slot) >= m_log.size())
        m_log.resize(std::max(size_t(slotCount()), size_t(slot) + 1));
    return m_log[size_t(slot)];
}

void ClientDataSet::logChange(int slot, UpdateStatus status)
{
    LogEntry &e = logEntry(slot);
    // Only a slot's first change enters m_logOrder; later status changes keep its place.
    if (e.status == UpdateStatus::Unmodified)
        m_logOrder.append(slot);
    e.status = status;
}

void ClientDataSet::clearLog()
{
    // Any unresolved commit mark goes with the log it described; the pool's chunks go to the spare
    // list.
    m_unresolvedCommit.clear();
    m_log.clear();
    m_logOrder.clear();
    m_readValues.clear();
}

void ClientDataSet::keepReadValues(LogEntry &entry, FieldChanges &changes, const Row &now)
{
    // A record with no chain yet needs no lookup: every changed field is new to it.
    const bool first = entry.firstRead < 0;
    const auto kept = [&](int field) {
        for (int i = entry.firstRead; i >= 0; i = m_readValues.at(i).next)
            if (m_readValues.at(i).field == field)
                return true;
        return false;
    };
    // Only a field the edit replaced can have changed; one changed before keeps the value it was
    // read with. What the edit replaced is handed over: its values move into the log.
    for (FieldChange &c : changes) {
        // A field set back to the value it held is not kept. Example: WEIGHT edited 30 to 40, then
        // 40 to 50, keeps only 30, because the second edit finds the field already in the chain.
        if (c.field < now.size() && !sameStoredValue(c.before, now[c.field]) && (first || !kept(c.field)))
            entry.firstRead = m_readValues.add(c.field, c.before, entry.firstRead);
    }
}

Row ClientDataSet::readRow(int slot) const
{
    // Starts from the current values and overlays each kept read value; fields never changed still
    // hold what was read.
    Row row = slotValues(slot);
    for (int i = logOf(slot).firstRead; i >= 0; i = m_readValues.at(i).next)
        row[m_readValues.at(i).field] = m_readValues.at(i).value;
    return row;
}

void ClientDataSet::didUpdate(int slot, FieldChanges changes)
{
    ++m_logEdits;
    LogEntry &e = logEntry(slot);
    if (e.status == UpdateStatus::Unmodified)
        logChange(slot, UpdateStatus::Modified);
    // An inserted row stays an insert; a modified row keeps the values it was read with.
    if (e.status == UpdateStatus::Modified)
        keepReadValues(e, changes, slotValues(slot));
}

void ClientDataSet::didDelete(int slot, const Row &)
{
    ++m_logEdits;
    // The storage of a deleted record keeps its values: the log needs no copy of them.
    const UpdateStatus status = logOf(slot).status;
    // An insert that is deleted again cancels out: forget drops its entry and clears the whole log
    // if it was the last one.
    if (status == UpdateStatus::Inserted)
        forget(slot); // never reached the server: nothing to send
    else
        logChange(slot, UpdateStatus::Deleted); // keeps the values as read from the server
}

void ClientDataSet::revert(int slot)
{
    // Inserted slots are killed rather than removed so other slot numbers stay valid; modified
    // records get their read values back; deleted ones are revived with them.
    switch (logOf(slot).status) {
    case UpdateStatus::Inserted:
        killSlot(slot);
        break;
    case UpdateStatus::Modified:
        setSlotValues(slot, readRow(slot));
        break;
    case UpdateStatus::Deleted:
        reviveSlot(slot, readRow(slot));
        break;
    case UpdateStatus::Unmodified:
        break;
    }
}

void ClientDataSet::forget(int slot)
{
    // The reset entry reads as Unmodified; the read values it chained stay in the pool until
    // clearLog.
    logEntry(slot) = LogEntry();
    m_logOrder.removeOne(slot);
    if (m_logOrder.isEmpty())
        clearLog();
}

// ---------------------------------------------------------------- change log

UpdateStatus ClientDataSet::updateStatus() const
{
    // A record being inserted has no slot yet, so its status comes from the state.
    if (state() == DataSetState::Insert)
        return UpdateStatus::Inserted;
    return logOf(currentSlot()).status;
}

UpdateStatus ClientDataSet::updateStatusOfView(int viewRow) const
{
    return logOf(slotOfView(viewRow)).status;
}

std::unique_ptr<ClientDataSet> ClientDataSet::delta() const
{
    // The delta is a local dataset whose row i is m_logOrder[i], so its slots and log entries line
    // up by position.
    auto d = std::make_unique<ClientDataSet>();
    d->setObjectName(objectName() + QStringLiteral("Delta"));
    d->m_local = true;
    d->m_localDefs = fieldDefs();
    QVector<Row> rows;
    rows.reserve(m_logOrder.size());
    for (int slot : m_logOrder)
        rows.append(logOf(slot).status == UpdateStatus::Deleted ? readRow(slot) : slotValues(slot));
    d->openWith(fieldDefs(), std::move(rows));
    for (int i = 0; i < m_logOrder.size(); ++i) {
        // The delta's rows hold the current values of a modified record and the values read of
        // a deleted one; the read values over either give the record as read.
        const LogEntry &e = logOf(m_logOrder[i]);
        // Taken before logChange; logChange reaches the same entry through logEntry(i) without
        // resizing, so the reference stays valid.
        LogEntry &copy = d->logEntry(i);
        d->logChange(i, e.status);
        for (int v = e.firstRead; v >= 0; v = m_readValues.at(v).next) {
            // Copied because add takes the value and leaves a null behind. The chain is rebuilt
            // newest first and so comes out reversed, which readRow does not depend on.
            QVariant value = m_readValues.at(v).value;
            copy.firstRead = d->m_readValues.add(m_readValues.at(v).field, value, copy.firstRead);
        }
    }
    return d;
}

// Merging only forgets the log: the current values are taken as what the server now holds.
void ClientDataSet::mergeChangeLog() { clearLog(); }

void ClientDataSet::cancelUpdates()
{
    if (!active())
        return;
    // cancel discards any open edit first, so the reverts work on posted values.
    cancel();
    for (int slot : std::as_const(m_logOrder))
        revert(slot);
    clearLog();
    // Reverted inserts stay as dead slots; rebuilding from m_alive hides them and shows revived
    // deletes.
    rebuildView();
    refreshControls();
    if (recordCount() > 0)
        first();
}

void ClientDataSet::noteUnresolvedCommit(const QString &mark)
{
    m_unresolvedCommit = mark;
    // The edit count at the failed save lets settleUnresolvedCommit see whether more changes were
    // logged since.
    m_unresolvedAtEdit = m_logEdits;
}

bool ClientDataSet::settleUnresolvedCommit()
{
    if (m_unresolvedCommit.isEmpty() || !m_remote)
        return false;
    // Asked before the mark is cleared: if commitLanded throws, the mark stays for the next
    // attempt.
    const bool landed = m_remote->commitLanded(m_unresolvedCommit);
    const bool changedSince = m_logEdits != m_unresolvedAtEdit;
    // Once answered, the mark goes whatever the answer, so a later save sends the log normally.
    m_unresolvedCommit.clear();
    if (!landed)
        return false;
    if (changedSince)
        throw Error(QStringLiteral("上次的保存已经写入服务器，但此后窗口中的记录又有修改，无法分辨哪些已经保存。"
                                   "请重新查询后再修改。"));
    clearLog();
    return true;
}

int ClientDataSet::applyUpdates(int maxErrors, bool mergeAccepted)
{
    // Only the refusal count is returned; the rest of the report is dropped.
    return apply(maxErrors, mergeAccepted).errorCount();
}

ApplyReport ClientDataSet::apply(int maxErrors, bool mergeAccepted)
{
    checkActive();
    checkBrowseMode();
    ApplyReport report;
    // An empty log returns an empty report without contacting the server.
    if (m_logOrder.isEmpty())
        return report;
    if (!m_remote)
        throw Error(QStringLiteral("%1: Missing data provider or data packet").arg(objectName()));
    // settleUnresolvedCommit may throw, leaving the log as it is.
    if (settleUnresolvedCommit())
        return report; // the earlier save took effect: nothing is left to send
    ApplyRequest request;
    request.checkFields = m_checkFields;
    request.table = updateTableName();
    if (request.table.isEmpty())
        throw Error(QStringLiteral("%1: Unable to resolve the table to update").arg(objectName()));
    request.fields = fieldDefs();
    request.rows.reserve(m_logOrder.size());
    // Rows go in log order, so request.rows[i] and m_logOrder[i] name the same record; the merge
    // below relies on that.
    for (int slot : std::as_const(m_logOrder)) {
        DeltaRow &r = request.rows.emplaceBack(); // made in place: thousands of rows
        switch (logOf(slot).status) {
        case UpdateStatus::Inserted:
            r.kind = UpdateKind::Insert;
            r.current = slotValues(slot);
            break;
        case UpdateStatus::Modified:
            r.kind = UpdateKind::Modify;
            r.original = readRow(slot);
            r.current = slotValues(slot);
            break;
        // Every entry in m_logOrder holds a change, so the status left here is Deleted.
        default:
            r.kind = UpdateKind::Delete;
            r.original = readRow(slot);
            break;
        }
    }

    QVector<int> cancelled;
    // Gets the refused row's index into request.rows. The refusal is recorded before the handler
    // is asked, so it is in the report even on Abort; without a handler every refusal is skipped.
    auto onRefused = [&](int index, const ServerError &error) {
        const DeltaRow &r = request.rows[index];
        report.refused.append({r.kind, r.kind == UpdateKind::Delete ? r.original : r.current, error});
        if (!onReconcileError)
            return true;
        // The handler gets a one-row local copy, so anything it does to that dataset does not
        // reach this one.
        ClientDataSet row;
        row.setObjectName(objectName());
        row.m_local = true;
        row.m_localDefs = request.fields;
        row.openWith(request.fields, {report.refused.constLast().values});
        switch (onReconcileError(row, error, r.kind)) {
        case ReconcileAction::Abort:
            return false;
        case ReconcileAction::Cancel:
            // Cancelled indexes are reverted after the apply, once the outcome is known.
            cancelled.append(index);
            return true;
        case ReconcileAction::Skip:
            return true;
        }
        return true;
    };
    ApplyOutcome outcome;
    try {
        outcome = m_remote->applyDelta(request, maxErrors, onRefused);
    } catch (const ServerError &e) {
        // A lost commit answer leaves its mark on the log before the error goes on, so the next
        // apply first asks whether it landed.
        if (!e.unresolvedCommit().isEmpty())
            noteUnresolvedCommit(e.unresolvedCommit());
        throw;
    }
    report.rolledBack = outcome.rolledBack;
    // A rolled-back apply reports no accepted rows and leaves the log whole.
    report.accepted = outcome.rolledBack ? 0 : int(outcome.accepted.size());
    if (outcome.rolledBack || !mergeAccepted)
        return report;

    // Accepted rows become part of the data; refused rows stay pending (or are reverted when
    // the reconcile handler cancelled them).
    if (outcome.accepted.size() == m_logOrder.size()) {
        // Every row taken, as in most applies: the log goes as a whole instead of entry by entry.
        clearLog();
        return report;
    }
    enum class Settled : char { Pending, Accepted, Cancelled };
    // Indexed like request.rows and m_logOrder. A row neither accepted nor cancelled stays
    // pending; a row listed as both ends Cancelled, since cancels are marked last.
    QVector<Settled> settled(request.rows.size(), Settled::Pending);
    for (int i : outcome.accepted)
        settled[i] = Settled::Accepted;
    for (int i : std::as_const(cancelled))
        settled[i] = Settled::Cancelled;
    QVector<int> remaining;
    bool viewChanged = false;
    for (int i = 0; i < m_logOrder.size(); ++i) {
        const int slot = m_logOrder[i];
        if (settled[i] == Settled::Accepted) {
            // An accepted row keeps its current values as the new state read; only its entry goes.
            logEntry(slot) = LogEntry();
            continue;
        }
        if (settled[i] == Settled::Cancelled) {
            // A cancelled row goes back to what was read, which changes what the view shows.
            revert(slot);
            logEntry(slot) = LogEntry();
            viewChanged = true;
            continue;
        }
        remaining.append(slot);
    }
    // Pending slots keep their first-change order.
    m_logOrder = std::move(remaining);
    if (m_logOrder.isEmpty())
        clearLog(); // the read values of the merged records go with them
    if (viewChanged) {
        rebuildView();
        refreshControls();
    }
    return report;
}

// ---------------------------------------------------------------- indexes

QVector<SortKey> ClientDataSet::keysFor(const IndexDef &def) const
{
    // Desc and case lists are matched trimmed and lower-cased. Example: fields "A; B" with
    // descFields "b" gives A ascending and B descending.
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
        // fieldByName throws on an unknown name; addIndex relies on this to validate.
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
    // Names compare without case, so "Idx" and "IDX" clash.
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
            // Deleting the active index falls back to natural order.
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
    // An empty name is always accepted and means natural order.
    if (!name.isEmpty() && !hasIndex(name))
        throw Error(QStringLiteral("%1: Index '%2' not found").arg(objectName(), name));
    m_indexName = name;
    applyIndex();
}

void ClientDataSet::setIndexFieldNames(const QString &fields)
{
    // Ordering by field names replaces any named index; on a closed dataset nothing is sorted and
    // the fields are not remembered.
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
        // A name that matches no index, or an empty one, falls through to natural order.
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
    // Applied at once; with filtering off, the text is only stored.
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
    // Filtering needs both the switch on and non-blank text; otherwise the row filter is removed.
    if (!m_filtered || m_filterText.trimmed().isEmpty()) {
        setRowFilter(nullptr);
        return;
    }
    // Built once here; the shared expression lives as long as the callback, which rebuildView and
    // placeInView call per row.
    auto expr = std::make_shared<FilterExpression>(m_filterText);
    setRowFilter([expr](const DataSet &ds, const Row &row) { return expr->accepts(ds.fieldDefs(), row); });
}

} // namespace kv
