#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

#include "data/FieldDef.h"
#include "util/platform_export.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kv {

// A column of a staging table as declared.
struct StagingColumn {
    QString name;
    QString declaredType; // as the statement declared it: "VARCHAR(200)", "Memo", "Decimal(10,2)"
    FieldType type = FieldType::String;
    int size = 0;         // text width: VARCHAR(200) gives 200; 0 for memo, numbers and dates
    int precision = 0;    // Decimal(p,s)
    int scale = 0;
    bool notNull = false;
    bool hasDefault = false;
    bool primaryKey = false;
    bool isMemo() const { return type == FieldType::Memo; }
};

// The workstation's local staging file: an encrypted SQLite database (SQLCipher) that takes
// the desktop-database statements of the entry windows as they are written: Memo, DateTime,
// Decimal(p,s), float and integer columns, ALTER TABLE ... ADD with NOT NULL, ALTER TABLE ...
// DROP COLUMN and DROP TABLE. One connection stays open for the object's life, since opening
// and keying costs tens of milliseconds.
//
// Every write outside a Transaction is committed, and on disk, when it returns; a run over
// many rows groups its writes in one Transaction.
class KV_PLATFORM_EXPORT StagingDatabase : public QObject {
    Q_OBJECT
public:
    explicit StagingDatabase(QObject *parent = nullptr);
    // Opens at once; see open().
    StagingDatabase(const QString &path, const QString &password, QObject *parent = nullptr);
    ~StagingDatabase() override;

    // Opens the file, creating its folder and the file when missing, and keys it with the
    // password. A wrong password or a file that is not a staging database raises kv::Error
    // and leaves the file exactly as it was. The password is not kept and never appears in
    // an error text.
    void open(const QString &path, const QString &password);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }

    // Runs one statement in the desktop-database dialect and returns the number of rows it
    // inserted, changed or deleted. Keywords ignore case; blanks may come in runs. A text with
    // a second statement after the first is refused.
    int execute(const QString &sql);

    bool tableExists(const QString &table) const;
    // The columns of a table in declaration order; empty when the table does not exist.
    QVector<StagingColumn> columns(const QString &table) const;

    // Groups writes: commit() makes them durable at once; leaving the scope without commit()
    // rolls them back. Transactions nest (the inner ones become savepoints). A rollback undoes
    // the file only: a StagingQuery that posted inside it still shows its rows until reopened.
    class KV_PLATFORM_EXPORT Transaction {
    public:
        // Commit on exit: for runs that stop at a refused row, where what was written before the
        // refusal is kept (a failed commit then rolls back, as nothing else can be done in a
        // destructor).
        enum class OnExit { Rollback, Commit };
        explicit Transaction(StagingDatabase &db, OnExit onExit = OnExit::Rollback);
        ~Transaction();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;
        void commit();
        void rollback();
        bool active() const { return !m_done; }

    private:
        StagingDatabase &m_db;
        int m_level;
        OnExit m_onExit;
        bool m_done = false;
    };
    bool inTransaction() const { return m_depth > 0; }

    // A prepared statement in SQLite's own dialect, for the staging datasets and the store's
    // own statements. Values are bound by position (1-based).
    class KV_PLATFORM_EXPORT Statement {
    public:
        Statement(StagingDatabase &db, const QString &sql);
        ~Statement();
        Statement(const Statement &) = delete;
        Statement &operator=(const Statement &) = delete;

        // QString -> text, integers -> integer, double -> real, bool -> 0/1, QDateTime and
        // QDate -> workstation-format text, QByteArray -> blob, invalid -> null.
        void bind(int index, const QVariant &value);
        bool step(); // true while a row is ready
        void reset();
        int changes() const; // rows written by the last step of a write

        int columnCount() const;
        QString columnName(int column) const;
        QString columnDeclaredType(int column) const; // empty for expressions
        QString columnTable(int column) const;        // table a result column comes from
        QString columnOrigin(int column) const;       // its column name in that table
        // Null -> invalid, integer -> qlonglong, real -> double, text -> QString,
        // blob -> QByteArray.
        QVariant value(int column) const;

    private:
        StagingDatabase &m_db;
        sqlite3_stmt *m_stmt = nullptr;
        QByteArray m_text; // the SQL, for handing the prepared statement back to the cache
    };

    qint64 lastInsertRowId() const;

private:
    friend class Transaction;
    friend class Statement;
    void checkOpen() const;
    void checkFileInPlace() const; // raises kv::Error when the file was removed or renamed
    [[noreturn]] void fail(const QString &what) const;
    void exec(const QString &sql); // SQLite dialect, no result rows wanted
    int run(const QString &sql);
    void dropColumn(const QString &table, const QString &column);

    sqlite3 *m_db = nullptr;
    QString m_path;
    int m_depth = 0;
    // Prepared statements kept for the next Statement of the same text: a run that writes row
    // after row parses its statement once. A statement in use is taken out of the cache.
    QHash<QByteArray, sqlite3_stmt *> m_cache;
    void clearStatementCache();
};

} // namespace kv
