/*
 * Holds records by slot in m_rows, with m_alive marking killed slots and m_view listing the live
 * slots that pass the filter, in sort order. The cursor m_cur is a position in m_view, and
 * viewPosOfSlot inverts the view on demand. In Edit mode values change in place, and each field's
 * first write moves its old value into m_changes so cancel can put it back; Insert mode fills
 * m_buffer, which post turns into a new slot. Subclasses hook in through doOpen/doClose, the do*
 * checks run before a change is stored and the did* notices after, and they manage storage with
 * appendSlot, setSlotValues, reviveSlot and killSlot. locate caches a key hash per field list
 * until m_generation moves on.
 */
#include "data/DataSet.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include "data/RowOrder.h"

namespace kv {

// ---------------------------------------------------------------- Field

const QString &Field::fieldName() const { return m_dataSet->m_defs.at(m_index).name; }
// Each Field reads its definition by index from the owning dataset's m_defs, so it follows
// whatever definitions the last open set.
FieldType Field::dataType() const { return m_dataSet->m_defs.at(m_index).type; }
int Field::size() const { return m_dataSet->m_defs.at(m_index).size; }
bool Field::required() const { return m_dataSet->m_defs.at(m_index).required; }

// Returns a copy; the as* readers below avoid it by reading currentValueRef.
QVariant Field::value() const { return m_dataSet->currentValueRef(m_index); }
void Field::setValue(const QVariant &value) { m_dataSet->setFieldValue(m_index, value); }

QVariant Field::oldValue() const
{
    // In Edit mode the old value is what the first write to the field kept, or the current value
    // if the field is untouched; a record being inserted has none and gives an invalid variant.
    if (m_dataSet->m_state == DataSetState::Edit) {
        const auto change = m_dataSet->changeOf(m_index);
        return change == m_dataSet->m_changes.end() ? value() : change->before;
    }
    if (m_dataSet->m_state == DataSetState::Insert)
        return {};
    return value();
}

// The readers look at the stored value in place: a rule that reads a few fields of every
// record of a batch should not copy each value first.
QString Field::asString() const { return valueToText(m_dataSet->currentValueRef(m_index)); }
void Field::setAsString(const QString &text) { m_dataSet->setFieldText(m_index, text); }

void Field::setAsInteger(qlonglong v) { m_dataSet->setFieldNumber(m_index, v); }
void Field::setAsFloat(double v) { m_dataSet->setFieldNumber(m_index, v); }

qlonglong Field::asInteger() const
{
    const QVariant &stored = m_dataSet->currentValueRef(m_index);
    // A value already held as a 64-bit integer is read directly; other forms are converted, and
    // one that does not convert reads as 0.
    if (typeIdOf(stored) == QMetaType::LongLong)
        return stored.value<qlonglong>();
    const QVariant v = normaliseValue(stored, FieldType::Integer);
    return v.isValid() ? v.toLongLong() : 0;
}

double Field::asFloat() const
{
    const QVariant &stored = m_dataSet->currentValueRef(m_index);
    // Same pattern as asInteger: a stored double is read in place, anything unconvertible reads as
    // 0.0.
    if (typeIdOf(stored) == QMetaType::Double)
        return stored.value<double>();
    const QVariant v = normaliseValue(stored, FieldType::Float);
    return v.isValid() ? v.toDouble() : 0.0;
}

QDateTime Field::asDateTime() const
{
    // Unlike the readers above, this copies the value before converting it.
    const QVariant v = normaliseValue(value(), FieldType::DateTime);
    return v.isValid() ? v.toDateTime() : QDateTime();
}

QString valueToText(const QVariant &value)
{
    // Texts first: most values read as text are texts (a null text variant holds a null text).
    if (typeIdOf(value) == QMetaType::QString)
        return *static_cast<const QString *>(value.constData());
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::LongLong: // as the generic conversion writes it, without its lookup
        return QString::number(*static_cast<const qlonglong *>(value.constData()));
    case QMetaType::Double:
    case QMetaType::Float:
        // 15 significant digits: 0.1 prints as "0.1", not as its 17-digit round-trip form.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Bool:
        // Booleans come out capitalised, unlike QVariant's own text for them.
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

// ---------------------------------------------------------------- locate index

// Hash of the composite key text of every row, rebuilt only when the rows change, so a run that
// locates once per record does not scan the whole list each time.
struct DataSet::LocateIndex {
    quint64 generation = 0;
    QHash<QString, QVector<int>> slotsByKey;
};

static QString keyPart(const QVariant &v, bool caseInsensitive)
{
    // A null is keyed as a single \x1e control character, so it never equals an empty text.
    if (!v.isValid() || v.isNull())
        return QStringLiteral("\x1e");
    QString t = valueToText(v);
    return caseInsensitive ? t.toLower() : t;
}

// ---------------------------------------------------------------- DataSet

DataSet::DataSet(QObject *parent) : QObject(parent) {}
DataSet::~DataSet() = default;

void DataSet::checkActive() const
{
    if (!active())
        throw Error(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

Field *DataSet::findField(const QString &name) const
{
    // Callers mostly spell a field as it was declared; only the others pay for lower-casing.
    auto exact = m_fieldByName.constFind(name);
    if (exact != m_fieldByName.constEnd())
        return m_fields.at(*exact).get();
    // The fallback lower-cases the name, so "weight" finds a field declared "WEIGHT".
    auto it = m_fieldByLowerName.constFind(name.toLower());
    return it == m_fieldByLowerName.constEnd() ? nullptr : m_fields.at(*it).get();
}

Field *DataSet::fieldByName(const QString &name) const
{
    Field *f = findField(name);
    if (!f)
        throw Error(QStringLiteral("%1: Field '%2' not found").arg(objectName(), name));
    return f;
}

void DataSet::setState(DataSetState s)
{
    // Setting the state it already has sends no signal.
    if (m_state == s)
        return;
    m_state = s;
    emitIfEnabled([this] { emit stateChanged(); });
}

void DataSet::open()
{
    // Opening an open dataset does nothing; if doOpen throws, the dataset stays closed.
    if (active())
        return;
    FieldDefs defs;
    QVector<Row> rows;
    doOpen(defs, rows);
    openWith(defs, std::move(rows));
}

void DataSet::openWith(const FieldDefs &defs, QVector<Row> rows)
{
    static std::atomic<quint64> lastFieldsStamp{0};
    // Every open gets a new process-wide stamp; the counter is atomic so datasets opened on
    // several threads get distinct numbers.
    m_fieldsStamp = ++lastFieldsStamp;
    m_defs = defs;
    // Field objects are only ever added, so Field pointers handed out earlier stay valid across
    // reopens.
    while (m_fields.size() < size_t(m_defs.size()))
        m_fields.push_back(std::make_unique<Field>(this, int(m_fields.size())));
    m_fieldByName.clear();
    m_fieldByLowerName.clear();
    // Walking backwards lets a lower index overwrite a later duplicate in both maps.
    for (int i = m_defs.size() - 1; i >= 0; --i) { // the first of equal names wins
        m_fieldByName.insert(m_defs[i].name, i);
        m_fieldByLowerName.insert(m_defs[i].name.toLower(), i);
    }
    // Rows are padded or cut to the field count, so any field index is valid in every row.
    for (Row &r : rows)
        r.resize(m_defs.size());
    m_rows = std::move(rows);
    m_alive = QVector<bool>(m_rows.size(), true);
    m_locateIndexes.clear();
    changed();
    m_buffer.clear();
    m_changes.clear();
    m_modified = false;
    m_state = DataSetState::Browse;
    rebuildView();
    // The cursor starts on the first view row, or -1 when there is none; bof is set either way.
    m_cur = m_view.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.isEmpty();
    emitIfEnabled([this] {
        emit stateChanged();
        emit rowsReset();
        emit currentChanged(m_cur);
    });
    // afterOpen runs after the signals; afterScroll only when there is a record to be on.
    if (afterOpen)
        afterOpen(*this);
    if (!m_view.isEmpty() && afterScroll)
        afterScroll(*this);
}

void DataSet::close()
{
    if (!active())
        return;
    // beforeClose runs while the data is still there; doClose lets the subclass drop its own state
    // before the rows go.
    if (beforeClose)
        beforeClose(*this);
    doClose();
    m_rows.clear();
    m_alive.clear();
    m_view.clear();
    m_viewPosValid = false;
    m_buffer.clear();
    m_changes.clear();
    m_modified = false;
    m_cur = -1;
    m_bof = m_eof = true;
    m_sortKeys.clear();
    m_locateIndexes.clear();
    changed();
    // The row filter and the field definitions survive close; sort keys do not.
    m_state = DataSetState::Inactive;
    emitIfEnabled([this] {
        emit stateChanged();
        emit rowsReset();
    });
}

// ---------------------------------------------------------------- cursor

void DataSet::scrolledTo(int viewRow, bool fireScroll)
{
    // Moves without checks; callers set bof and eof first so the handlers and afterScroll see
    // them.
    m_cur = viewRow;
    emitIfEnabled([this] {
        emit currentChanged(m_cur);
        emit fieldChanged(-1);
    });
    if (fireScroll && afterScroll)
        afterScroll(*this);
}

void DataSet::first()
{
    checkActive();
    checkBrowseMode();
    m_bof = true;
    m_eof = m_view.isEmpty();
    // An empty view leaves the cursor at -1 with both ends set.
    scrolledTo(m_view.isEmpty() ? -1 : 0, true);
}

void DataSet::last()
{
    checkActive();
    checkBrowseMode();
    m_eof = true;
    m_bof = m_view.isEmpty();
    scrolledTo(int(m_view.size()) - 1, true);
}

int DataSet::moveBy(int distance)
{
    checkActive();
    checkBrowseMode();
    if (m_view.isEmpty()) {
        m_bof = m_eof = true;
        return 0;
    }
    // Example: 10 rows, cursor at 8, moveBy(5) clamps to 9, moves 1, and sets eof because 1 < 5; a
    // move that goes nowhere sends no signals.
    const int target = std::clamp(m_cur + distance, 0, int(m_view.size()) - 1);
    const int moved = target - m_cur;
    m_eof = distance > 0 && moved < distance;
    m_bof = distance < 0 && moved > distance;
    if (moved != 0) {
        // Moving away from an end clears that end's flag.
        if (distance > 0)
            m_bof = false;
        if (distance < 0)
            m_eof = false;
        scrolledTo(target, true);
    }
    return moved;
}

void DataSet::next() { moveBy(1); }
void DataSet::prior() { moveBy(-1); }

int DataSet::recNo() const
{
    // While inserting, the number is where the new record would go, counted from 1.
    if (m_state == DataSetState::Insert)
        return m_insertPos + 1;
    return m_cur + 1;
}

void DataSet::setRecNo(int recNo)
{
    checkActive();
    checkBrowseMode();
    // An out-of-range number is ignored without error.
    if (recNo < 1 || recNo > m_view.size())
        return;
    m_bof = m_eof = false;
    if (recNo - 1 != m_cur)
        scrolledTo(recNo - 1, true);
}

bool DataSet::gotoBookmark(Bookmark bookmark)
{
    checkActive();
    checkBrowseMode();
    // A bookmark is a slot; a killed or filtered-out record has no view position and gives false.
    const int pos = viewPosOfSlot(bookmark);
    if (pos < 0)
        return false;
    m_bof = m_eof = false;
    if (pos != m_cur)
        scrolledTo(pos, true);
    return true;
}

// ---------------------------------------------------------------- editing

const QVariant &DataSet::currentValueRef(int field) const
{
    static const QVariant none;
    const Row &values = currentValues();
    // An out-of-range field gets a shared static invalid variant, since the result is a reference.
    return field >= 0 && field < values.size() ? values[field] : none;
}

const Row &DataSet::currentValues() const
{
    static const Row empty;
    // While inserting, the buffer is the current record.
    if (m_state == DataSetState::Insert)
        return m_buffer;
    const int slot = currentSlot();
    return slot < 0 ? empty : m_rows[slot];
}

void DataSet::setFieldValue(int field, const QVariant &value)
{
    checkEditing();
    const FieldType type = m_defs[field].type;
    // A value already in its stored form (most are) is taken as it is, without a conversion.
    if (storedAs(value, type))
        write(field, value);
    else
        write(field, normaliseValue(value, type));
}

void DataSet::setFieldText(int field, const QString &text)
{
    checkEditing();
    const FieldType type = m_defs[field].type;
    // Text fields take the text unchanged; other types parse it through normaliseValue.
    if (type == FieldType::String || type == FieldType::Memo)
        write(field, text);
    else
        write(field, normaliseValue(text, type));
}

template <typename Number>
void DataSet::setFieldNumber(int field, Number number)
{
    // Only double and qlonglong are allowed; kind is the variant type id that Number carries.
    static_assert(std::is_same_v<Number, double> || std::is_same_v<Number, qlonglong>);
    constexpr int kind = std::is_same_v<Number, double> ? QMetaType::Double : QMetaType::LongLong;
    checkEditing();
    const FieldType type = m_defs[field].type;
    if (storedTypeId(type) == kind)
        write(field, number);
    else
        write(field, normaliseValue(QVariant(number), type));
}

void DataSet::checkEditing() const
{
    if (!isEditing())
        throw Error(QStringLiteral("%1: Dataset not in edit or insert mode").arg(objectName()));
}

template <typename Stored>
void DataSet::write(int field, const Stored &value)
{
    // The value the field holds already is not written again: a record the rules leave as it
    // was then still shares its values with what was read, and saving it has nothing to compare
    // or write. The field counts as set all the same (the record is modified, controls told).
    if (!sameStoredValue(currentValueRef(field), value))
        store(field, QVariant(value));
    fieldWasSet(field);
}

void DataSet::store(int field, QVariant &&value)
{
    // Inserts write only the buffer; no change record is needed, since cancel just drops it.
    if (m_state == DataSetState::Insert) {
        m_buffer[field] = std::move(value);
        return;
    }
    // Writing detaches the record from any copy that shares it (a snapshot keeps what it had).
    QVariant &cell = m_rows[currentSlot()][field];
    // Only the first write to a field keeps the old value, so before is always what the record
    // held at edit().
    if (changeOf(field) == m_changes.end())
        m_changes.push_back({field, std::move(cell)});
    cell = std::move(value);
}

DataSet::FieldChanges::const_iterator DataSet::changeOf(int field) const
{
    return std::find_if(m_changes.begin(), m_changes.end(), [field](const FieldChange &c) { return c.field == field; });
}

void DataSet::undoEdit()
{
    // Puts the kept values back in the row; in Insert mode m_changes is just emptied.
    if (m_state == DataSetState::Edit && !m_changes.empty()) {
        Row &row = m_rows[currentSlot()];
        for (FieldChange &c : m_changes)
            row[c.field] = std::move(c.before);
    }
    m_changes.clear();
}

void DataSet::fieldWasSet(int field)
{
    // Any field set, even to the same value, marks the record modified.
    m_modified = true;
    emitIfEnabled([this, field] { emit fieldChanged(field); });
}

void DataSet::edit()
{
    checkActive();
    if (isEditing())
        return;
    // Editing an empty view starts an append instead.
    if (m_view.isEmpty()) {
        append();
        return;
    }
    if (beforeEdit)
        beforeEdit(*this);
    // Each edit starts with no changes; m_modified stays false until a field is set.
    m_changes.clear();
    m_modified = false;
    setState(DataSetState::Edit);
}

void DataSet::beginInsertAt(int viewPos)
{
    if (beforeInsert)
        beforeInsert(*this);
    // The buffer starts with one null per field.
    m_buffer = Row(m_defs.size());
    m_changes.clear();
    m_modified = false;
    m_insertPos = viewPos;
    setState(DataSetState::Insert);
    emitIfEnabled([this] { emit fieldChanged(-1); });
    if (onNewRecord)
        onNewRecord(*this);
    // Values set by onNewRecord count as defaults, not as edits; fields that afterInsert sets
    // still mark the record modified.
    m_modified = false;
    if (afterInsert)
        afterInsert(*this);
    // Kept shared with the buffer: the copy is made only by the first value the user enters.
    m_presets = onNewRecord || afterInsert ? m_buffer : Row();
    if (afterScroll)
        afterScroll(*this);
}

void DataSet::append()
{
    checkActive();
    checkBrowseMode();
    // The preferred position is the end; with sort keys, post decides the position.
    beginInsertAt(int(m_view.size()));
}

void DataSet::insert()
{
    checkActive();
    checkBrowseMode();
    // Inserting goes before the cursor's row, or at 0 when there is none.
    beginInsertAt(m_cur < 0 ? 0 : m_cur);
}

void DataSet::post()
{
    if (!isEditing())
        return;
    if (beforePost)
        beforePost(*this); // may throw: the record stays in edit with what was typed
    if (m_state == DataSetState::Insert) {
        // A dead slot is made first so doInsert sees its number; if doInsert throws, the slot goes
        // again and the record stays in insert.
        const int slot = appendSlot(m_buffer, false);
        try {
            doInsert(slot, m_buffer);
        } catch (...) {
            m_rows.removeLast();
            m_alive.removeLast();
            throw;
        }
        // The buffer moves into the slot, leaving it empty for the next insert.
        m_rows[slot] = std::exchange(m_buffer, Row());
        m_presets = Row();
        m_alive[slot] = true;
        changed();
        // A record the filter rejects gives -1: it is stored but not shown, and the cursor stays.
        const int pos = placeInView(slot, m_insertPos);
        m_state = DataSetState::Browse;
        m_modified = false;
        // didInsert runs in Browse state, after the slot is live and placed.
        didInsert(slot);
        if (pos >= 0) {
            m_cur = pos;
            m_bof = m_eof = false;
        }
        emitIfEnabled([this, pos] {
            if (pos >= 0)
                emit rowInserted(pos);
            emit stateChanged();
            emit currentChanged(m_cur);
        });
    } else {
        const int slot = currentSlot();
        doUpdate(slot, m_rows[slot], m_changes); // may throw: the record stays in edit
        changed();
        m_state = DataSetState::Browse;
        m_modified = false;
        // The changes pass to the subclass and m_changes is left empty, so a later cancel has
        // nothing to undo.
        didUpdate(slot, std::exchange(m_changes, {}));
        // An edited record may now sort or filter differently: the view is rebuilt and the cursor
        // follows the record, or stays near its old place if the record dropped out.
        if (!m_sortKeys.isEmpty() || m_filter) {
            rebuildView();
            const int pos = viewPosOfSlot(slot);
            m_cur = pos >= 0 ? pos : std::min(m_cur, int(m_view.size()) - 1);
            emitIfEnabled([this] {
                emit rowsReset();
                emit stateChanged();
                emit currentChanged(m_cur);
            });
        } else {
            emitIfEnabled([this] {
                emit rowUpdated(m_cur);
                emit stateChanged();
            });
        }
    }
    if (afterPost)
        afterPost(*this);
}

void DataSet::cancel()
{
    if (!isEditing())
        return;
    // undoEdit restores the edited fields before the buffer goes.
    undoEdit();
    m_buffer = Row();
    m_presets = Row();
    m_modified = false;
    setState(DataSetState::Browse);
    emitIfEnabled([this] { emit fieldChanged(-1); });
    if (afterCancel)
        afterCancel(*this);
}

namespace {
bool blank(const QVariant &v)
{
    // Null and all-blank text count alike as empty.
    return v.isNull() || (typeIdOf(v) == QMetaType::QString && v.toString().trimmed().isEmpty());
}
} // namespace

bool DataSet::holdsOnlyPresets() const
{
    if (m_state != DataSetState::Insert)
        return false;
    for (int i = 0; i < m_buffer.size(); ++i) {
        const QVariant &now = m_buffer[i];
        const QVariant preset = i < m_presets.size() ? m_presets[i] : QVariant();
        // Example: preset "KG" still "KG" is the same; cleared to "" against "KG" is not; blank
        // against blank is the same.
        const bool same = blank(now) ? blank(preset) : (!blank(preset) && now == preset);
        if (!same)
            return false;
    }
    return true;
}

void DataSet::checkBrowseMode()
{
    if (!isEditing())
        return;
    // A record holding only what the new-record handlers put in is cancelled, not posted, even if
    // marked modified.
    if (m_modified && !holdsOnlyPresets())
        post();
    else
        cancel();
}

void DataSet::deleteRecord()
{
    checkActive();
    // Deleting a record being inserted only discards it.
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (m_state == DataSetState::Edit)
        cancel();
    if (m_view.isEmpty())
        throw Error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (beforeDelete)
        beforeDelete(*this);
    const int slot = currentSlot();
    // Copied before doDelete and passed to didDelete; the slot keeps its values after it is
    // killed.
    const Row values = m_rows[slot];
    doDelete(slot, values);
    m_alive[slot] = false;
    changed();
    const int pos = m_cur;
    // Only the one row leaves the view; the position map is marked stale rather than rebuilt.
    m_view.remove(pos);
    m_viewPosValid = false;
    if (m_cur >= m_view.size())
        m_cur = int(m_view.size()) - 1;
    m_eof = m_view.isEmpty();
    m_bof = m_view.isEmpty();
    didDelete(slot, values);
    emitIfEnabled([this, pos] {
        emit rowRemoved(pos);
        emit currentChanged(m_cur);
        emit fieldChanged(-1);
    });
    if (afterDelete)
        afterDelete(*this);
    if (afterScroll)
        afterScroll(*this);
}

// ---------------------------------------------------------------- storage for subclasses

int DataSet::appendSlot(Row values, bool alive)
{
    // A row of the wrong width is padded or cut to the field count.
    if (values.size() != m_defs.size())
        values.resize(m_defs.size());
    m_rows.append(std::move(values));
    m_alive.append(alive);
    changed();
    return int(m_rows.size()) - 1;
}

void DataSet::setSlotValues(int slot, const Row &values)
{
    m_rows[slot] = values;
    m_rows[slot].resize(m_defs.size());
    changed();
}

void DataSet::reviveSlot(int slot, const Row &values)
{
    setSlotValues(slot, values);
    m_alive[slot] = true;
}

void DataSet::killSlot(int slot)
{
    m_alive[slot] = false;
    changed();
}

// ---------------------------------------------------------------- view

int DataSet::viewPosOfSlot(int slot) const
{
    // Rebuilt on demand over all slots; -1 marks a slot that is not in the view.
    if (!m_viewPosValid) {
        m_viewPosOfSlot = QVector<int>(m_rows.size(), -1);
        for (int i = 0; i < m_view.size(); ++i)
            m_viewPosOfSlot[m_view[i]] = i;
        m_viewPosValid = true;
    }
    return slot >= 0 && slot < m_viewPosOfSlot.size() ? m_viewPosOfSlot[slot] : -1;
}

void DataSet::rebuildView()
{
    m_view.clear();
    m_view.reserve(m_rows.size());
    // Killed slots and those the filter rejects stay out of the view; without sort keys the view
    // keeps slot order.
    for (int s = 0; s < m_rows.size(); ++s)
        if (m_alive[s] && (!m_filter || m_filter(*this, m_rows[s])))
            m_view.append(s);
    if (!m_sortKeys.isEmpty())
        sortSlots(m_view, m_rows, m_defs, m_sortKeys);
    m_viewPosValid = false;
    // The cursor is pulled back inside the new view, and to 0 when it was -1 and rows exist.
    if (m_cur >= m_view.size())
        m_cur = int(m_view.size()) - 1;
    if (m_cur < 0 && !m_view.isEmpty())
        m_cur = 0;
}

bool DataSet::rowLess(int a, int b) const
{
    return compareRows(m_rows[a], m_rows[b], m_defs, m_sortKeys) < 0;
}

int DataSet::placeInView(int slot, int preferredPos)
{
    if (m_filter && !m_filter(*this, m_rows[slot])) {
        m_viewPosValid = false;
        return -1;
    }
    int pos;
    if (!m_sortKeys.isEmpty()) {
        // After the last row that does not sort after the new one, as a stable sort would.
        auto it = std::upper_bound(m_view.begin(), m_view.end(), slot,
                                   [this](int s, int other) { return rowLess(s, other); });
        pos = int(it - m_view.begin());
    } else {
        pos = std::clamp(preferredPos, 0, int(m_view.size()));
    }
    m_view.insert(pos, slot);
    // The map is kept only when the row went to the end and the slot is at most one past the old
    // map, as a newly appended slot is.
    if (m_viewPosValid && pos == m_view.size() - 1 && slot < m_viewPosOfSlot.size() + 1) {
        // Appending at the end moves no other row: keep the map instead of rebuilding it.
        m_viewPosOfSlot.resize(m_rows.size(), -1);
        m_viewPosOfSlot[slot] = pos;
    } else {
        m_viewPosValid = false;
    }
    return pos;
}

void DataSet::setSortKeys(const QVector<SortKey> &keys)
{
    checkActive();
    checkBrowseMode();
    const int slot = currentSlot();
    m_sortKeys = keys;
    rebuildView();
    const int pos = viewPosOfSlot(slot);
    // The cursor follows the record it was on, or goes to the first row.
    m_cur = pos >= 0 ? pos : (m_view.isEmpty() ? -1 : 0);
    emitIfEnabled([this] {
        emit rowsReset();
        emit currentChanged(m_cur);
    });
}

void DataSet::setRowFilter(std::function<bool(const DataSet &, const Row &)> accept)
{
    m_filter = std::move(accept);
    if (!active())
        return;
    checkBrowseMode();
    const int slot = currentSlot();
    rebuildView();
    const int pos = viewPosOfSlot(slot);
    m_cur = pos >= 0 ? pos : (m_view.isEmpty() ? -1 : 0);
    // A new filter puts bof on whatever row the cursor lands on.
    m_bof = true;
    m_eof = m_view.isEmpty();
    emitIfEnabled([this] {
        emit rowsReset();
        emit currentChanged(m_cur);
        emit fieldChanged(-1);
    });
}

const QVariant &DataSet::valueAt(int viewRow, int field) const
{
    return m_rows[m_view[viewRow]][field];
}

const Row &DataSet::rowAt(int viewRow) const { return m_rows[m_view[viewRow]]; }

Row DataSet::postedRow(int viewRow) const
{
    const int slot = m_view[viewRow];
    Row row = m_rows[slot];
    // The record being edited comes back with the values it held at edit(), not the typed ones.
    if (m_state == DataSetState::Edit && slot == currentSlot())
        for (const FieldChange &c : m_changes)
            row[c.field] = c.before;
    return row;
}

// ---------------------------------------------------------------- controls

void DataSet::disableControls() { ++m_disableCount; }

void DataSet::enableControls()
{
    if (m_disableCount == 0)
        return;
    // Only the call that brings the count to zero refreshes; calls at zero are ignored.
    if (--m_disableCount == 0)
        refreshControls();
}

void DataSet::refreshControls()
{
    if (m_disableCount > 0)
        return;
    emit rowsReset();
    emit stateChanged();
    emit currentChanged(m_cur);
    emit fieldChanged(-1);
}

// ---------------------------------------------------------------- locate

bool DataSet::locate(const QString &fieldNames, const QVariantList &values, LocateOptions options)
{
    checkActive();
    checkBrowseMode();
    const QStringList names = fieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // Each name needs exactly one value.
    if (names.size() != values.size())
        throw Error(QStringLiteral("Locate: %1 fields but %2 values").arg(names.size()).arg(values.size()));
    QVector<int> idx;
    for (const QString &n : names)
        idx.append(fieldByName(n.trimmed())->index());
    const bool ci = options.testFlag(LocateOption::CaseInsensitive);

    int found = -1;
    // A partial key matches text prefixes, scanning the view in order, so the first hit is the
    // lowest view position.
    if (options.testFlag(LocateOption::PartialKey)) {
        QStringList wanted;
        for (int i = 0; i < idx.size(); ++i)
            wanted.append(valueToText(normaliseValue(values[i], m_defs[idx[i]].type)));
        for (int v = 0; v < m_view.size() && found < 0; ++v) {
            const Row &r = m_rows[m_view[v]];
            bool ok = true;
            for (int i = 0; i < idx.size() && ok; ++i)
                ok = valueToText(r[idx[i]]).startsWith(wanted[i], ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
            if (ok)
                found = v;
        }
    } else {
        QString want;
        for (int i = 0; i < idx.size(); ++i)
            want += keyPart(normaliseValue(values[i], m_defs[idx[i]].type), ci) + QChar(0x1f);
        // One cached hash per field list and case mode; the list is lower-cased for the cache key.
        const QString indexKey = fieldNames.toLower() + (ci ? QStringLiteral("|ci") : QStringLiteral("|cs"));
        auto &index = m_locateIndexes[indexKey];
        // The hash is rebuilt when m_generation has moved on since it was built.
        if (!index || index->generation != m_generation) {
            index = std::make_shared<LocateIndex>();
            index->generation = m_generation;
            index->slotsByKey.reserve(m_rows.size());
            // Every live slot is hashed, filtered-out ones included; view positions are checked at
            // lookup.
            for (int s = 0; s < m_rows.size(); ++s) {
                if (!m_alive[s])
                    continue;
                QString k;
                for (int f : idx)
                    k += keyPart(m_rows[s][f], ci) + QChar(0x1f);
                index->slotsByKey[k].append(s);
            }
        }
        auto it = index->slotsByKey.constFind(want);
        if (it != index->slotsByKey.constEnd()) {
            // Several slots may share a key; the one earliest in the view wins.
            for (int s : *it) {
                const int pos = viewPosOfSlot(s);
                if (pos >= 0 && (found < 0 || pos < found))
                    found = pos;
            }
        }
    }
    if (found < 0)
        return false;
    m_bof = m_eof = false;
    scrolledTo(found, true);
    return true;
}

} // namespace kv
