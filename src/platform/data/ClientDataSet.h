#pragma once

#include <QPointer>

#include "data/DataSet.h"
#include "server/ServerConnection.h"

namespace kv {

enum class UpdateStatus { Unmodified, Modified, Inserted, Deleted };
enum class ReconcileAction { Skip, Abort, Cancel };

// What an apply did with the rows of a change log.
struct ApplyReport {
    // A row the server refused, with its values (a deleted row's as read) and the reason.
    struct Refused {
        UpdateKind kind = UpdateKind::Insert;
        Row values;
        ServerError error;
    };
    int accepted = 0;          // rows the server took (merged, unless the caller keeps the log)
    QVector<Refused> refused;  // in the log's order; they stay pending (or were cancelled)
    bool rolledBack = false;   // the refusals exceeded the maximum: nothing of the log remains
    int errorCount() const { return int(refused.size()); }
};

struct IndexDef {
    QString name;
    QString fields;           // "A;B"
    QString descFields;       // the subset sorted descending, "B"
    QString caseInsFields;    // the subset compared without case
};

// A dataset opened from SQL text over a server connection (or created locally), keeping a log
// of the changes made since it was opened so that they can be applied to the server in one go.
class KV_PLATFORM_EXPORT ClientDataSet : public DataSet {
    Q_OBJECT
public:
    explicit ClientDataSet(QObject *parent = nullptr);
    ~ClientDataSet() override;

    // --- source
    void setCommandText(const QString &sql) { m_commandText = sql; m_local = false; }
    const QString &commandText() const { return m_commandText; }
    void setRemoteServer(ServerConnection *server) { m_remote = server; }
    ServerConnection *remoteServer() const { return m_remote; }
    // The table that applied changes go to: the table in the FROM of the command text at the
    // outermost level, unless set explicitly.
    QString updateTableName() const;
    void setUpdateTableName(const QString &table) { m_updateTable = table; }

    // --- local datasets
    void createDataSet(const FieldDefs &defs); // opens empty, with no server behind it
    void copyDataFrom(const DataSet &source);  // a snapshot of the source's rows; no change log
    // Adds rows as pending inserts in one go, as appending and posting each would, but without
    // per-row events: the bound controls read the dataset once afterwards. Each row holds one
    // value per field, already in the field's stored form (see FieldDef.h). The cursor goes
    // to the first record.
    void appendInserted(QVector<Row> rows);

    // --- change log
    int changeCount() const { return int(m_logOrder.size()); }
    UpdateStatus updateStatus() const; // of the current record
    UpdateStatus updateStatusOfView(int viewRow) const;
    std::unique_ptr<ClientDataSet> delta() const; // pending changes; deleted rows with old values
    void mergeChangeLog();
    void cancelUpdates();
    // Applies the change log to the remote server; returns the number of refused rows.
    // maxErrors < 0: no limit; accepted rows are merged, refused rows stay pending.
    // maxErrors >= 0: when the refusals exceed it, nothing is kept on the server and the change
    // log stays whole.
    // With mergeAccepted false the change log is left whole even for accepted rows: a caller
    // that applies inside its own transaction merges it after its commit succeeded.
    int applyUpdates(int maxErrors, bool mergeAccepted = true);
    // The same, telling what became of each row.
    ApplyReport apply(int maxErrors, bool mergeAccepted = true);
    // Fields whose values as read must still be on the server for a changed or deleted record to
    // be written (ApplyRequest::checkFields): what the window priced or decided from.
    void setUpdateCheckFields(const QStringList &names) { m_checkFields = names; }
    const QStringList &updateCheckFields() const { return m_checkFields; }

    // A save of this change log whose commit answer was lost (ServerError::unresolvedCommit):
    // the mark stays with the log, so that saving again first asks the server about it.
    void noteUnresolvedCommit(const QString &mark);
    // Asks the server about a commit noted above. True when it took effect: the change log is
    // merged, nothing is left to save. False when it did not, or none is noted. Throws while the
    // server cannot be asked (the mark stays), or when the records were changed again after
    // that save (what reached the server can no longer be told apart from what did not).
    bool settleUnresolvedCommit();

    // Called for every row the server refuses, with a one-row dataset holding the row's values.
    std::function<ReconcileAction(ClientDataSet &row, const ServerError &error, UpdateKind kind)>
        onReconcileError;

    // --- indexes
    void addIndex(const IndexDef &def);
    void deleteIndex(const QString &name);
    QStringList indexNames() const;
    bool hasIndex(const QString &name) const;
    void setIndexName(const QString &name); // empty: natural order
    const QString &indexName() const { return m_indexName; }
    void setIndexFieldNames(const QString &fields); // ascending on "A;B"; empty: natural order

    // --- filter: a small expression language ("1=1", "WEIGHT > 30 and SEND_SITE = 'x'")
    void setFilter(const QString &text);
    const QString &filter() const { return m_filterText; }
    void setFiltered(bool on);
    bool filtered() const { return m_filtered; }

    // --- allowed operations
    void setCanInsert(bool on) { m_canInsert = on; }
    void setCanModify(bool on) { m_canModify = on; }
    void setCanDelete(bool on) { m_canDelete = on; }
    bool canInsert() const { return m_canInsert; }
    bool canModify() const { return m_canModify; }
    bool canDelete() const { return m_canDelete; }

protected:
    void doOpen(FieldDefs &defs, QVector<Row> &rows) override;
    void doClose() override;
    void doInsert(int slot, Row &values) override;
    void doUpdate(int slot, const Row &values, const FieldChanges &changes) override;
    void doDelete(int slot, const Row &values) override;
    void didInsert(int slot) override;
    void didUpdate(int slot, FieldChanges changes) override;
    void didDelete(int slot, const Row &before) override;

private:
    // A field's value as read from the server, kept when the field changes; the values of one
    // record are chained through `next` (-1 ends the chain).
    struct ReadValue {
        int field = 0;
        int next = -1;
        QVariant value;
    };
    // The read values of every logged record, in fixed-size chunks: a batch that changes many
    // records adds a few values for each without an allocation per record, and growing never
    // moves the values already kept. A batch over 100,000 records keeps some 40 MB of values;
    // when the log is merged or the dataset goes, its chunks are kept (up to a bound) for the
    // next log of the process instead of going back to the system, which would hand out fresh
    // pages, each faulted in again, for the next batch.
    class ReadValuePool {
    public:
        ReadValuePool() = default;
        ~ReadValuePool() { clear(); }
        ReadValuePool(const ReadValuePool &) = delete;
        ReadValuePool &operator=(const ReadValuePool &) = delete;

        int add(int field, QVariant &value, int next); // takes the value, leaving a null
        const ReadValue &at(int i) const { return m_chunks[size_t(i) / kChunk][size_t(i) % kChunk]; }
        void clear();

    private:
        static constexpr int kChunk = 1024;
        using Chunk = std::unique_ptr<ReadValue[]>;
        static Chunk takeChunk();
        static void giveBack(Chunk chunk);
        struct Spares;
        static Spares &spares();

        std::vector<Chunk> m_chunks;
        int m_used = 0;
    };
    // The log of a record keeps what the server holds without a copy of the whole record: the
    // values read of the fields that changed since; the record's other fields (a deleted
    // record's storage included) still hold what was read. A batch that changes a few fields of
    // many records so keeps a few values per record instead of every record twice.
    struct LogEntry {
        UpdateStatus status = UpdateStatus::Unmodified; // Unmodified: not in the log
        int firstRead = -1;                             // modified and deleted records
    };
    // The log entry of a slot; a slot past the end has none.
    const LogEntry &logOf(int slot) const;
    LogEntry &logEntry(int slot); // grows the log to the slot
    void logChange(int slot, UpdateStatus status);
    void clearLog();
    // The record of the slot as read from the server.
    Row readRow(int slot) const;
    void keepReadValues(LogEntry &entry, FieldChanges &changes, const Row &now);
    void applyIndex();
    void applyFilter();
    // Puts the slot's record back as read (an insert goes); the log entry stays.
    void revert(int slot);
    void forget(int slot);
    QVector<SortKey> keysFor(const IndexDef &def) const;

    QString m_commandText;
    QString m_updateTable;
    ServerConnection *m_remote = nullptr;
    bool m_local = false;
    FieldDefs m_localDefs;
    std::vector<LogEntry> m_log; // by slot
    ReadValuePool m_readValues;
    QVector<int> m_logOrder;     // the logged slots, in the order of their first change
    QStringList m_checkFields;
    quint64 m_logEdits = 0;      // changes logged so far, to tell whether the log moved on
    QString m_unresolvedCommit;
    quint64 m_unresolvedAtEdit = 0;
    QVector<IndexDef> m_indexes;
    QString m_indexName;
    QString m_filterText;
    bool m_filtered = false;
    bool m_canInsert = true, m_canModify = true, m_canDelete = true;
};

} // namespace kv
