#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "data/FieldDef.h"
#include "util/Error.h"

namespace kv {

class DataSet;

enum class DataSetState { Inactive, Browse, Edit, Insert, SetKey };

enum class LocateOption { CaseInsensitive = 1, PartialKey = 2 };
Q_DECLARE_FLAGS(LocateOptions, LocateOption)

// A column of the current record. Reads and writes go to the record under the cursor
// (the record itself while it is edited, written in place; the insert buffer while one is inserted).
class KV_PLATFORM_EXPORT Field {
public:
    Field(DataSet *dataSet, int index) : m_dataSet(dataSet), m_index(index) {}

    DataSet *dataSet() const { return m_dataSet; }
    int index() const { return m_index; }
    const QString &fieldName() const;
    FieldType dataType() const;
    int size() const;
    bool required() const;

    QVariant value() const;
    void setValue(const QVariant &value);
    QVariant oldValue() const; // the value before the current edit began

    bool isNull() const { return !value().isValid(); }
    void clear() { setValue(QVariant()); }

    QString asString() const;
    void setAsString(const QString &text);
    qlonglong asInteger() const;
    void setAsInteger(qlonglong v);
    double asFloat() const;
    void setAsFloat(double v);
    QDateTime asDateTime() const;
    void setAsDateTime(const QDateTime &v) { setValue(v); }

private:
    DataSet *m_dataSet;
    int m_index;
};

// Text form of a stored value, as a field shows it: numbers in their shortest form, dates in
// the workstation format, null as empty text.
KV_PLATFORM_EXPORT QString valueToText(const QVariant &value);

struct SortKey {
    int field = 0;
    bool descending = false;
    bool caseInsensitive = false;
};

// A cursor over rows held in memory, with the states, events and notifications that the
// windows, data sources and grids rely on. Subclasses supply the rows when opened and persist
// each post or delete (throwing refuses it and leaves the dataset as it was).
//
// Rows keep a fixed slot in storage while the dataset is open (a deleted row leaves a dead
// slot), so subclasses can key their own bookkeeping by slot. The view is the list of live
// slots in the current order (natural, or sorted) that pass the filter; the cursor moves over it.
class KV_PLATFORM_EXPORT DataSet : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(DataSet &)>;

    explicit DataSet(QObject *parent = nullptr);
    ~DataSet() override;

    // --- lifecycle
    void open();
    void close();
    bool active() const { return m_state != DataSetState::Inactive; }
    void setActive(bool on) { on ? open() : close(); }
    DataSetState state() const { return m_state; }
    bool isEditing() const { return m_state == DataSetState::Edit || m_state == DataSetState::Insert; }

    // --- fields
    const FieldDefs &fieldDefs() const { return m_defs; }
    int fieldCount() const { return int(m_defs.size()); }
    Field *findField(const QString &name) const; // ignores case; nullptr when missing
    Field *fieldByName(const QString &name) const; // throws "Field 'X' not found"
    Field *field(int index) const { return m_fields.at(index).get(); }
    // Changes whenever the dataset is opened (its fields may then be others), and is never the
    // same for two datasets of the process: fields found by name once stay right while it holds.
    quint64 fieldsStamp() const { return m_fieldsStamp; }

    // --- cursor over the view
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty() const { return m_view.isEmpty() && m_state != DataSetState::Insert; }
    int recordCount() const { return int(m_view.size()); }
    int recNo() const; // 1-based position in the view; 0 when there is no current record
    void setRecNo(int recNo);
    int currentRow() const { return m_cur; } // 0-based view position, -1 when none

    // --- editing
    void append();
    void insert();
    void edit();
    void post();
    void cancel();
    void deleteRecord();
    // Posts a modified record and cancels an untouched one. A new record that holds nothing but
    // what the new-record handlers put in (or blanks where the user typed and erased) is
    // untouched too: leaving it drops it, it is not refused as an incomplete record.
    void checkBrowseMode();
    bool modified() const { return m_modified; }
    bool holdsOnlyPresets() const; // inserting, and nothing beyond the presets was entered

    // --- bookmarks: a record's identity while the dataset stays open, whatever the order or
    // the edits; a run over the records in the order the user sees them keeps the bookmarks of
    // that order and visits them one by one, so a post that re-sorts a record never makes the run
    // skip a record or visit one twice
    using Bookmark = int;
    Bookmark bookmark() const { return currentSlot(); } // -1 when there is no current record
    QVector<Bookmark> viewBookmarks() const { return m_view; } // every record in view order
    // Moves to the record (posting or cancelling an edit first, as any move does); false when
    // the record was deleted or is filtered out.
    bool gotoBookmark(Bookmark bookmark);

    // --- search: fields as "A;B", one value per field
    bool locate(const QString &fieldNames, const QVariantList &values, LocateOptions options = {});
    bool locate(const QString &fieldName, const QVariant &value, LocateOptions options = {}) {
        return locate(fieldName, QVariantList{value}, options);
    }

    // --- controls
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }
    // Tells every bound control to read the whole dataset again (unless controls are disabled,
    // in which case enabling them does it).
    void refreshControls();
    // Keeps the data-aware controls of a dataset still for a scope; they follow the data again
    // when the scope is left by any path. Guards nest.
    class ControlsDisabled {
    public:
        explicit ControlsDisabled(DataSet &ds) : m_ds(ds) { m_ds.disableControls(); }
        ~ControlsDisabled() { m_ds.enableControls(); }
        ControlsDisabled(const ControlsDisabled &) = delete;
        ControlsDisabled &operator=(const ControlsDisabled &) = delete;

    private:
        DataSet &m_ds;
    };

    // --- order and filter of the view
    void setSortKeys(const QVector<SortKey> &keys); // empty: natural order
    const QVector<SortKey> &sortKeys() const { return m_sortKeys; }
    void setRowFilter(std::function<bool(const DataSet &, const Row &)> accept); // null: every row

    // --- direct read access for grids and bulk readers (view positions, 0-based)
    // An edit is written in place: while a record is being edited, these show it with what was
    // written so far and not yet posted (a grid shows what the clerk typed). postedRow() gives
    // a record as it was last posted, for readers that must not see an edit in progress.
    const QVariant &valueAt(int viewRow, int field) const;
    const Row &rowAt(int viewRow) const;
    Row postedRow(int viewRow) const;
    const Row &currentValues() const; // the insert buffer while inserting

    // --- events, bound by the owner like the handlers of a form
    Handler beforePost, afterPost, afterScroll, afterCancel, beforeInsert, afterInsert,
        beforeDelete, afterDelete, afterOpen, beforeClose, beforeEdit, onNewRecord;

signals:
    void stateChanged();
    void fieldChanged(int field); // a field of the current record changed (-1: the whole record)
    void currentChanged(int viewRow);
    void rowsReset();             // opened, closed, re-ordered, re-filtered, controls enabled
    void rowInserted(int viewRow);
    void rowRemoved(int viewRow);
    void rowUpdated(int viewRow);

protected:
    // Called by open(): fill the field definitions and the rows in natural order.
    virtual void doOpen(FieldDefs &defs, QVector<Row> &rows) = 0;
    virtual void doClose() {}
    // What an edit replaced: each field written, the first time it was written, with the value
    // it held before the edit, in the order the fields were first written. A field written back
    // to the value it held is still listed.
    struct FieldChange {
        int field = 0;
        QVariant before;
    };
    using FieldChanges = std::vector<FieldChange>;

    // Persist one change; throw to refuse it. `slot` is the storage slot of the row. An update
    // is given the record as edited (its storage, written in place) and what the edit replaced.
    virtual void doInsert(int slot, Row &values) {}
    virtual void doUpdate(int slot, const Row &values, const FieldChanges &changes) {}
    virtual void doDelete(int slot, const Row &values) {}
    // Called after the change is in storage (bookkeeping such as change logs). An update hands
    // over what the edit replaced: the values are the callee's to keep.
    virtual void didInsert(int slot) {}
    virtual void didUpdate(int slot, FieldChanges changes) {}
    virtual void didDelete(int slot, const Row &before) {}

    // For subclasses that manage storage directly (change-log merges, copies).
    int slotCount() const { return int(m_rows.size()); }
    const Row &slotValues(int slot) const { return m_rows.at(slot); }
    bool slotAlive(int slot) const { return m_alive.at(slot); }
    void setSlotValues(int slot, const Row &values);
    int appendSlot(Row values, bool alive = true); // adds to storage, not to the view
    void reviveSlot(int slot, const Row &values);          // undo a delete
    void killSlot(int slot);                                // remove without persisting
    int slotOfView(int viewRow) const { return m_view.at(viewRow); }
    int currentSlot() const { return m_cur >= 0 && m_cur < m_view.size() ? m_view[m_cur] : -1; }
    void rebuildView();   // after direct storage changes
    void openWith(const FieldDefs &defs, QVector<Row> rows); // activate with given rows
    void checkActive() const;
    void changed() { ++m_generation; }

private:
    friend class Field;
    // The setters only convert to the field's stored form; every value goes in through write().
    void setFieldValue(int field, const QVariant &value);
    void setFieldText(int field, const QString &text);
    template <typename Number>
    void setFieldNumber(int field, Number number); // kept as it is when the field stores its kind
    void checkEditing() const;
    // The one way a field of the current record is written, given a value in the field's stored
    // form (a QVariant, or a text or number of the stored type): a value the field holds already
    // (sameStoredValue) is not written again, and the field counts as set either way.
    template <typename Stored>
    void write(int field, const Stored &value);
    void fieldWasSet(int field); // marks the record modified and tells the controls
    // Puts a value into the record being edited or inserted (see m_changes).
    void store(int field, QVariant &&value);
    void undoEdit(); // puts back what the edit replaced
    FieldChanges::const_iterator changeOf(int field) const; // m_changes.end() when not replaced
    const QVariant &currentValueRef(int field) const; // a null value when out of range
    void setState(DataSetState s);
    void scrolledTo(int viewRow, bool fireScroll);
    void beginInsertAt(int viewPos);
    int placeInView(int slot, int preferredPos); // the view position, -1 when filtered out
    int viewPosOfSlot(int slot) const;
    bool rowLess(int a, int b) const;
    // Signals go to the bound controls only while they follow the data; the notification is a
    // template so that a batch with controls disabled pays no call for it.
    template <typename Fn>
    void emitIfEnabled(Fn &&fn)
    {
        if (m_disableCount == 0)
            fn();
    }

    FieldDefs m_defs;
    std::vector<std::unique_ptr<Field>> m_fields;
    quint64 m_fieldsStamp = 0;
    QHash<QString, int> m_fieldByName;      // as declared
    QHash<QString, int> m_fieldByLowerName;
    QVector<Row> m_rows;
    QVector<bool> m_alive;
    QVector<int> m_view;
    mutable QVector<int> m_viewPosOfSlot; // rebuilt lazily
    mutable bool m_viewPosValid = false;
    int m_cur = -1;
    bool m_eof = true;
    bool m_bof = true;
    DataSetState m_state = DataSetState::Inactive;
    // A record being inserted is built in a buffer of its own. A record being edited is
    // written in place, in its storage, and the values it held are kept in m_changes the first
    // time each field is written: a batch that edits a few fields of many records then copies
    // none of them, and a cancel puts back exactly what was replaced.
    Row m_buffer;
    Row m_presets; // the new record as its handlers left it; empty when no handler ran
    FieldChanges m_changes;
    bool m_modified = false;
    int m_insertPos = -1;
    int m_disableCount = 0;
    quint64 m_generation = 0;
    QVector<SortKey> m_sortKeys;
    std::function<bool(const DataSet &, const Row &)> m_filter;

    struct LocateIndex;
    mutable QHash<QString, std::shared_ptr<LocateIndex>> m_locateIndexes;
};

} // namespace kv

Q_DECLARE_OPERATORS_FOR_FLAGS(kv::LocateOptions)
