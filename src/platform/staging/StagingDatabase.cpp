#include "staging/StagingDatabase.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlcipher/sqlite3.h>

#include "util/EngineMemory.h"

#include "staging/StagingSql.h"
#include "util/DateText.h"
#include "util/Error.h"

namespace kv {

using staging::Token;

namespace {

QString sqliteText(sqlite3 *db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// Statement text after the first statement must hold nothing but separators and comments.
bool onlySeparators(const QString &rest)
{
    for (const Token &t : staging::tokenize(rest))
        if (!t.isPunct(';'))
            return false;
    return true;
}

[[noreturn]] void oneStatementOnly()
{
    // A second statement smuggled in after the first (through a spliced value) never runs.
    throw Error(QStringLiteral("本地数据库一次只能执行一条 SQL 语句"));
}

} // namespace

// ------------------------------------------------------------------ connection

StagingDatabase::StagingDatabase(QObject *parent) : QObject(parent) {}

StagingDatabase::StagingDatabase(const QString &path, const QString &password, QObject *parent)
    : QObject(parent)
{
    open(path, password);
}

StagingDatabase::~StagingDatabase() { close(); }

void StagingDatabase::open(const QString &path, const QString &password)
{
    close();
    if (password.isEmpty()) {
        // An empty key would create a plain, unencrypted file; the staging data stays locked.
        throw Error(QStringLiteral("本地数据库密码为空，不能打开本地数据库 %1").arg(path));
    }
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw Error(QStringLiteral("无法创建本地数据库文件夹 %1").arg(info.absolutePath()));

    sqlite3 *db = nullptr;
    useEngineAllocator();
    int rc = sqlite3_open_v2(QFile::encodeName(info.absoluteFilePath()).constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto giveUp = [&](const QString &message) {
        sqlite3_close_v2(db);
        throw Error(message);
    };
    if (rc != SQLITE_OK)
        giveUp(QStringLiteral("无法打开本地数据库 %1：%2")
                   .arg(path, db ? sqliteText(db) : QString::fromUtf8(sqlite3_errstr(rc))));

    QByteArray key = password.toUtf8();
    rc = sqlite3_key(db, key.constData(), int(key.size()));
    key.fill('\0'); // no copy of the key outlives the keying
    if (rc != SQLITE_OK)
        giveUp(QStringLiteral("无法设置本地数据库 %1 的密码：%2").arg(path, sqliteText(db)));

    // A wrong key shows only at the first read. Read now, before anything could write, so that
    // a wrong password leaves the file untouched and fails here with a clear text.
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc == SQLITE_NOTADB)
        giveUp(QStringLiteral("本地数据库密码错误或文件已损坏（%1）：%2").arg(path, sqliteText(db)));
    if (rc != SQLITE_OK)
        giveUp(QStringLiteral("无法读取本地数据库 %1：%2").arg(path, sqliteText(db)));

    m_db = db;
    m_path = path;
    m_depth = 0;
    try {
        // Both entry windows (or a second copy of the host) may hold the file open at once:
        // wait briefly for the other's write instead of failing at once. Both windows share
        // one thread, so a longer wait could not let the other one finish.
        sqlite3_busy_timeout(m_db, 3000);
        // Write-ahead log with full sync: a commit is one append and one sync of the log, so a
        // post typed by a clerk is durable when it returns at the cost of a single sync, and a
        // reader in the other window never blocks the writer.
        run(QStringLiteral("PRAGMA journal_mode=WAL"));
        run(QStringLiteral("PRAGMA synchronous=FULL"));
        // Every page is decrypted when read: a cache that holds a whole staging table keeps a
        // run over its rows from decrypting the same pages again and again.
        run(QStringLiteral("PRAGMA cache_size=-16384"));
        // Freed pages stay encrypted under the file's key; zeroing every one of them on a
        // delete would re-encrypt and log the whole table once more after each upload. Content
        // on pages written anyway is still zeroed.
        run(QStringLiteral("PRAGMA secure_delete=FAST"));
    } catch (...) {
        close();
        throw;
    }
}

void StagingDatabase::close()
{
    if (!m_db)
        return;
    clearStatementCache();
    sqlite3_close_v2(m_db); // statements still prepared are finalised by their owners
    m_db = nullptr;
    m_depth = 0;
}

void StagingDatabase::checkOpen() const
{
    if (!m_db)
        throw Error(QStringLiteral("本地数据库未连接"));
}

void StagingDatabase::checkFileInPlace() const
{
    // A file removed or renamed under the open connection would take every later write into a
    // file nobody can open again: the record would look saved and be gone with the window.
    int moved = 0;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved)
        throw Error(QStringLiteral("本地数据库文件 %1 已被删除或移走，记录没有保存。请关闭窗口后重新打开。").arg(m_path));
}

void StagingDatabase::fail(const QString &what) const
{
    throw Error(QStringLiteral("本地数据库%1失败：%2").arg(what, sqliteText(m_db)));
}

qint64 StagingDatabase::lastInsertRowId() const
{
    checkOpen();
    return sqlite3_last_insert_rowid(m_db);
}

int StagingDatabase::run(const QString &sql)
{
    checkOpen();
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, &tail) != SQLITE_OK)
        fail(QStringLiteral("执行 SQL 语句"));
    if (!stmt)
        throw Error(QStringLiteral("SQL 语句为空"));
    if (!onlySeparators(QString::fromUtf8(tail))) {
        sqlite3_finalize(stmt);
        oneStatementOnly();
    }
    if (m_depth == 0 && !sqlite3_stmt_readonly(stmt)) {
        try {
            checkFileInPlace();
        } catch (...) {
            sqlite3_finalize(stmt);
            throw;
        }
    }
    const int before = sqlite3_total_changes(m_db);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        const QString message = sqliteText(m_db);
        sqlite3_finalize(stmt);
        throw Error(QStringLiteral("本地数据库执行 SQL 语句失败：%1").arg(message));
    }
    sqlite3_finalize(stmt);
    return sqlite3_total_changes(m_db) - before;
}

void StagingDatabase::exec(const QString &sql) { run(sql); }

// ------------------------------------------------------------------ dialect

int StagingDatabase::execute(const QString &sql)
{
    checkOpen();
    QVector<Token> t = staging::tokenize(sql);
    while (!t.isEmpty() && t.back().isPunct(';'))
        t.removeLast();
    if (t.isEmpty())
        throw Error(QStringLiteral("SQL 语句为空"));
    for (const Token &token : t)
        if (token.isPunct(';'))
            oneStatementOnly();
    if (!t.isEmpty() && (t[0].is("ALTER") || t[0].is("DROP") || t[0].is("CREATE")))
        clearStatementCache(); // statements prepared against the old layout go

    if (t.size() > 4 && t[0].is("ALTER") && t[1].is("TABLE") && t[2].isName()) {
        const QString table = t[2].text; // as written, quotes included
        int i = 3;
        if (t[i].is("ADD")) {
            ++i;
            if (i < t.size() && t[i].is("COLUMN"))
                ++i;
            const auto parts = staging::splitList(t, i, int(t.size()));
            Transaction tx(*this);
            for (const auto &[a, b] : parts) {
                const staging::Definition def = staging::parseDefinition(t, a, b);
                if (def.isConstraint)
                    throw Error(QStringLiteral("本地数据库不支持用 ALTER TABLE 添加约束"));
                exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                         .arg(table, staging::rewriteDefinition(sql, t, def, true)));
            }
            tx.commit();
            return 0;
        }
        if (t[i].is("DROP")) {
            ++i;
            if (i < t.size() && t[i].is("COLUMN"))
                ++i;
            const auto parts = staging::splitList(t, i, int(t.size()));
            Transaction tx(*this);
            for (const auto &[a, b] : parts) {
                if (b - a != 1 || !t[a].isName())
                    throw Error(QStringLiteral("ALTER TABLE ... DROP 只能删除字段：%1").arg(sql.simplified()));
                dropColumn(t[2].name(), t[a].name());
            }
            tx.commit();
            return 0;
        }
    }
    if (t[0].is("CREATE"))
        return run(staging::rewriteCreateTable(sql, t));
    return run(sql);
}

bool StagingDatabase::tableExists(const QString &table) const
{
    auto *self = const_cast<StagingDatabase *>(this);
    Statement q(*self, QStringLiteral(
        "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE"));
    q.bind(1, table);
    return q.step();
}

QVector<StagingColumn> StagingDatabase::columns(const QString &table) const
{
    auto *self = const_cast<StagingDatabase *>(this);
    QVector<StagingColumn> out;
    Statement q(*self, QStringLiteral("PRAGMA table_info(%1)").arg(staging::quoteName(table)));
    while (q.step()) {
        StagingColumn c;
        c.name = q.value(1).toString();
        const QString stored = q.value(2).toString();
        c.declaredType = staging::displayType(stored);
        const staging::TypeInfo info = staging::classifyType(stored);
        c.type = info.type;
        c.size = info.size;
        c.precision = info.precision;
        c.scale = info.scale;
        c.notNull = q.value(3).toLongLong() != 0;
        c.hasDefault = q.value(4).isValid();
        c.primaryKey = q.value(5).toLongLong() != 0;
        out.push_back(c);
    }
    return out;
}

void StagingDatabase::dropColumn(const QString &table, const QString &column)
{
    // This SQLite has no DROP COLUMN: build the table again without the column, under the same
    // name, keeping every row (and its rowid), every other column as declared, the primary key
    // and the indexes. All of it or nothing: the caller holds a transaction.
    QString name, createSql;
    {
        Statement q(*this, QStringLiteral(
            "SELECT name, sql FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE"));
        q.bind(1, table);
        if (!q.step())
            throw Error(QStringLiteral("本地数据库中没有表 %1").arg(table));
        name = q.value(0).toString();
        createSql = q.value(1).toString();
    }
    const QVector<StagingColumn> cols = columns(name);
    QStringList kept;
    bool found = false;
    for (const StagingColumn &c : cols) {
        if (c.name.compare(column, Qt::CaseInsensitive) == 0) {
            found = true;
            if (c.primaryKey)
                throw Error(QStringLiteral("字段 %1 是表 %2 的主键，不能删除").arg(c.name, name));
        } else {
            kept << staging::quoteName(c.name);
        }
    }
    if (!found)
        throw Error(QStringLiteral("表 %1 中没有字段 %2").arg(name, column));
    if (kept.isEmpty())
        throw Error(QStringLiteral("不能删除表 %1 的唯一字段 %2").arg(name, column));

    QStringList indexSql;
    {
        QStringList indexes;
        Statement list(*this, QStringLiteral("PRAGMA index_list(%1)").arg(staging::quoteName(name)));
        while (list.step())
            indexes << list.value(1).toString();
        for (const QString &index : indexes) {
            Statement info(*this, QStringLiteral("PRAGMA index_info(%1)").arg(staging::quoteName(index)));
            while (info.step()) {
                if (info.value(2).toString().compare(column, Qt::CaseInsensitive) == 0)
                    throw Error(QStringLiteral("字段 %1 属于索引 %2，不能删除").arg(column, index));
            }
            Statement sqlOf(*this, QStringLiteral(
                "SELECT sql FROM sqlite_master WHERE type='index' AND name=?1 AND sql IS NOT NULL"));
            sqlOf.bind(1, index);
            if (sqlOf.step())
                indexSql << sqlOf.value(0).toString(); // explicit indexes; constraint ones come with the table
        }
    }

    const QVector<Token> t = staging::tokenize(createSql);
    int open = -1;
    for (int i = 0; i < t.size() && open < 0; ++i)
        if (t[i].isPunct('('))
            open = i;
    const int close = open < 0 ? -1 : staging::matchingParen(t, open);
    if (close < 0)
        throw Error(QStringLiteral("无法读取表 %1 的定义").arg(name));
    // Columns added later stand after the table constraints in the stored text; the new
    // table lists every column first, in the same order, then the constraints.
    QStringList definitions, constraints;
    for (const auto &[a, b] : staging::splitList(t, open + 1, close)) {
        const staging::Definition def = staging::parseDefinition(t, a, b);
        if (!def.isConstraint && def.column.compare(column, Qt::CaseInsensitive) == 0)
            continue;
        (def.isConstraint ? constraints : definitions) << createSql.mid(t[a].pos, t[b - 1].end - t[a].pos);
    }
    definitions += constraints;
    const QString temp = name + QStringLiteral("_kv_rebuild");
    const QString columnList = kept.join(QLatin1String(", "));

    Transaction tx(*this);
    exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(staging::quoteName(temp)));
    exec(QStringLiteral("CREATE TABLE %1 (%2)%3")
             .arg(staging::quoteName(temp), definitions.join(QLatin1String(", ")),
                  createSql.mid(t[close].end)));
    exec(QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT rowid, %2 FROM %3")
             .arg(staging::quoteName(temp), columnList, staging::quoteName(name)));
    exec(QStringLiteral("DROP TABLE %1").arg(staging::quoteName(name)));
    exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(staging::quoteName(temp), staging::quoteName(name)));
    for (const QString &s : indexSql)
        exec(s);
    tx.commit();
}

// ------------------------------------------------------------------ transactions

StagingDatabase::Transaction::Transaction(StagingDatabase &db, OnExit onExit)
    : m_db(db), m_level(db.m_depth + 1), m_onExit(onExit)
{
    db.checkOpen();
    if (m_level == 1)
        db.checkFileInPlace();
    // The outermost one takes the write lock at once, so that a run never fails half-way
    // because the other window started writing in between.
    db.exec(m_level == 1 ? QStringLiteral("BEGIN IMMEDIATE")
                         : QStringLiteral("SAVEPOINT kv_sp%1").arg(m_level));
    db.m_depth = m_level;
}

StagingDatabase::Transaction::~Transaction()
{
    if (m_done)
        return;
    try {
        if (m_onExit == OnExit::Commit && m_db.m_depth == m_level) {
            try {
                commit();
                return;
            } catch (...) {
                // fall through to the rollback
            }
        }
        rollback();
    } catch (...) {
        // Nothing to report from a destructor; SQLite has ended the transaction either way
        // or will when the connection closes.
    }
}

void StagingDatabase::Transaction::commit()
{
    if (m_done)
        throw Error(QStringLiteral("本地数据库事务已经结束"));
    if (m_db.m_depth != m_level)
        throw Error(QStringLiteral("本地数据库事务嵌套顺序错误"));
    if (m_level == 1) {
        if (sqlite3_get_autocommit(m_db.m_db)) {
            // SQLite gave the transaction up after an I/O error: nothing was kept.
            m_done = true;
            m_db.m_depth = 0;
            throw Error(QStringLiteral("本地数据库事务已被撤销，数据未保存"));
        }
        m_db.exec(QStringLiteral("COMMIT"));
    } else {
        m_db.exec(QStringLiteral("RELEASE kv_sp%1").arg(m_level));
    }
    m_done = true;
    m_db.m_depth = m_level - 1;
}

void StagingDatabase::Transaction::rollback()
{
    if (m_done)
        return;
    m_done = true;
    m_db.m_depth = m_level - 1;
    if (!m_db.m_db)
        return;
    if (m_level == 1) {
        if (!sqlite3_get_autocommit(m_db.m_db))
            m_db.exec(QStringLiteral("ROLLBACK"));
    } else {
        m_db.exec(QStringLiteral("ROLLBACK TO kv_sp%1").arg(m_level));
        m_db.exec(QStringLiteral("RELEASE kv_sp%1").arg(m_level));
    }
}

// ------------------------------------------------------------------ statements

void StagingDatabase::clearStatementCache()
{
    for (sqlite3_stmt *st : std::as_const(m_cache))
        sqlite3_finalize(st);
    m_cache.clear();
}

StagingDatabase::Statement::Statement(StagingDatabase &db, const QString &sql) : m_db(db)
{
    db.checkOpen();
    const QByteArray text = sql.toUtf8();
    m_text = text;
    if (sqlite3_stmt *cached = db.m_cache.take(text)) {
        m_stmt = cached;
        return;
    }
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(db.m_db, text.constData(), int(text.size()), &m_stmt, &tail) != SQLITE_OK) {
        const QString message = sqliteText(db.m_db);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw Error(QStringLiteral("本地数据库执行 SQL 语句失败：%1").arg(message));
    }
    if (!m_stmt)
        throw Error(QStringLiteral("SQL 语句为空"));
    if (!onlySeparators(QString::fromUtf8(tail))) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        oneStatementOnly();
    }
}

StagingDatabase::Statement::~Statement()
{
    constexpr int kCacheSize = 64;
    if (m_stmt && m_db.m_db && !m_db.m_cache.contains(m_text) && m_db.m_cache.size() < kCacheSize) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        m_db.m_cache.insert(m_text, m_stmt);
        return;
    }
    sqlite3_finalize(m_stmt);
}

void StagingDatabase::Statement::bind(int index, const QVariant &value)
{
    int rc;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(m_stmt, index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            rc = sqlite3_bind_blob64(m_stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            QString text;
            if (value.typeId() == QMetaType::QDateTime)
                text = formatDateTime(value.toDateTime());
            else if (value.typeId() == QMetaType::QDate)
                text = formatDateTime(QDateTime(value.toDate(), QTime(0, 0)));
            else
                text = value.toString();
            const QByteArray u = text.toUtf8();
            rc = sqlite3_bind_text64(m_stmt, index, u.constData(), sqlite3_uint64(u.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        m_db.fail(QStringLiteral("绑定参数"));
}

bool StagingDatabase::Statement::step()
{
    if (m_db.m_depth == 0 && !sqlite3_stmt_busy(m_stmt) && !sqlite3_stmt_readonly(m_stmt))
        m_db.checkFileInPlace();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const QString message = sqliteText(m_db.m_db);
    sqlite3_reset(m_stmt);
    throw Error(QStringLiteral("本地数据库执行 SQL 语句失败：%1").arg(message));
}

void StagingDatabase::Statement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int StagingDatabase::Statement::changes() const { return sqlite3_changes(m_db.m_db); }

int StagingDatabase::Statement::columnCount() const { return sqlite3_column_count(m_stmt); }

static QString text(const char *s) { return s ? QString::fromUtf8(s) : QString(); }

QString StagingDatabase::Statement::columnName(int column) const
{
    return text(sqlite3_column_name(m_stmt, column));
}

QString StagingDatabase::Statement::columnDeclaredType(int column) const
{
    return text(sqlite3_column_decltype(m_stmt, column));
}

QString StagingDatabase::Statement::columnTable(int column) const
{
    return text(sqlite3_column_table_name(m_stmt, column));
}

QString StagingDatabase::Statement::columnOrigin(int column) const
{
    return text(sqlite3_column_origin_name(m_stmt, column));
}

QVariant StagingDatabase::Statement::value(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(m_stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, column);
    case SQLITE_TEXT: {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, column));
    }
    case SQLITE_BLOB: {
        const auto *p = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
        return QByteArray(p, sqlite3_column_bytes(m_stmt, column));
    }
    default:
        return QVariant();
    }
}

} // namespace kv
