#include "server/SqliteServer.h"

#include <sqlcipher/sqlite3.h>

#include "util/EngineMemory.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QStringEncoder>
#include <QTime>
#include <algorithm>
#include <cstring>
#include <vector>

#include "server/OracleDialect.h"
#include "server/StoredDate.h"

namespace kv {

// ---- declared types --------------------------------------------------------------------------

std::optional<DeclaredType> declaredFieldType(const QString &declaration)
{
    const QString decl = declaration.trimmed().toUpper();
    if (decl.isEmpty())
        return std::nullopt;
    const int open = int(decl.indexOf(u'('));
    const QString base = (open < 0 ? decl : decl.left(open)).simplified();
    // Arguments as written: VARCHAR2(30 BYTE) -> 30, NUMBER(10,2) -> 10 and 2, NUMBER(*,0) -> -1, 0.
    std::vector<int> args;
    if (open >= 0) {
        const int close = int(decl.indexOf(u')', open));
        const QString inner = decl.mid(open + 1, close < 0 ? -1 : close - open - 1);
        for (const QString &part : inner.split(u',')) {
            const QString p = part.trimmed();
            int digits = 0;
            while (digits < p.size() && p[digits].isDigit())
                ++digits;
            args.push_back(digits > 0 ? p.left(digits).toInt() : -1);
        }
    }
    auto oneOf = [&](std::initializer_list<const char *> names) {
        for (const char *n : names)
            if (base == QLatin1String(n))
                return true;
        return false;
    };
    const int width = args.empty() ? 0 : std::max(args[0], 0);

    if (oneOf({"VARCHAR", "VARCHAR2", "NVARCHAR", "NVARCHAR2", "CHAR", "NCHAR", "CHARACTER",
               "CHARACTER VARYING", "VARYING CHARACTER", "NATIVE CHARACTER", "STRING"}))
        return DeclaredType{FieldType::String, width};
    if (oneOf({"TEXT", "CLOB", "NCLOB", "MEMO", "LONG", "LONGTEXT", "MEDIUMTEXT", "TINYTEXT"}))
        return DeclaredType{FieldType::Memo, 0};
    if (oneOf({"DATE", "DATETIME", "SMALLDATETIME"}) || base.startsWith(QLatin1String("TIMESTAMP")))
        return DeclaredType{FieldType::DateTime, 0};
    if (oneOf({"INTEGER", "INT", "BIGINT", "SMALLINT", "TINYINT", "MEDIUMINT", "INT2", "INT8",
               "UNSIGNED BIG INT", "PLS_INTEGER"}))
        return DeclaredType{FieldType::Integer, 0};
    if (oneOf({"FLOAT", "REAL", "DOUBLE", "DOUBLE PRECISION", "BINARY_FLOAT", "BINARY_DOUBLE"}))
        return DeclaredType{FieldType::Float, 0};
    if (oneOf({"BOOLEAN", "BOOL", "BIT"}))
        return DeclaredType{FieldType::Boolean, 0};
    if (oneOf({"NUMBER", "NUMERIC", "DECIMAL", "DEC"})) {
        // A scale of 0 (given or implied by a precision alone) holds whole numbers only.
        if (!args.empty() && (args.size() == 1 || args[1] == 0))
            return DeclaredType{FieldType::Integer, 0};
        if (args.size() >= 2)
            return DeclaredType{FieldType::Decimal, 0};
        return DeclaredType{base == QLatin1String("NUMBER") ? FieldType::Float : FieldType::Decimal,
                            0};
    }
    // Anything else by the engine's own affinity rules.
    if (base.contains(QLatin1String("INT")))
        return DeclaredType{FieldType::Integer, 0};
    if (base.contains(QLatin1String("CLOB")) || base.contains(QLatin1String("TEXT")))
        return DeclaredType{FieldType::Memo, 0};
    if (base.contains(QLatin1String("CHAR")))
        return DeclaredType{FieldType::String, width};
    if (base.contains(QLatin1String("REAL")) || base.contains(QLatin1String("FLOA"))
        || base.contains(QLatin1String("DOUB")))
        return DeclaredType{FieldType::Float, 0};
    return std::nullopt;
}

namespace {

// ---- values ----------------------------------------------------------------------------------

QString numberText(double v)
{
    return QString::number(v, 'g', 15);
}

ServerError badValue(const QString &text, const FieldDef &field, const char *what)
{
    return ServerError(ServerError::Kind::Failed,
                       QStringLiteral("The value '%1' of column %2 is not %3")
                           .arg(text, field.name, QLatin1String(what)));
}

// A value as the engine holds it: qlonglong, double, QString, QByteArray or null.
QVariant rawValue(sqlite3_stmt *s, int c)
{
    switch (sqlite3_column_type(s, c)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(s, c));
    case SQLITE_FLOAT:
        return sqlite3_column_double(s, c);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c)),
                                 sqlite3_column_bytes(s, c));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(s, c)),
                          sqlite3_column_bytes(s, c));
    default:
        return {};
    }
}

QVariant textAsType(const QString &text, const FieldDef &field)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {}; // an empty text is no value, as on Oracle
    bool ok = false;
    switch (field.type) {
    case FieldType::String:
    case FieldType::Memo:
        return text;
    case FieldType::Integer: {
        const qlonglong v = t.toLongLong(&ok);
        if (ok)
            return v;
        const double d = t.toDouble(&ok);
        if (ok)
            return qlonglong(qRound64(d));
        throw badValue(text, field, "a whole number");
    }
    case FieldType::Float:
    case FieldType::Decimal: {
        const double d = t.toDouble(&ok);
        if (ok)
            return d;
        throw badValue(text, field, "a number");
    }
    case FieldType::DateTime: {
        const QDateTime dt = parseStoredDate(t);
        if (dt.isValid())
            return dt;
        throw badValue(text, field, "a date and time");
    }
    case FieldType::Boolean: {
        const QString l = t.toLower();
        if (l == QLatin1String("1") || l == QLatin1String("true") || l == QLatin1String("t")
            || l == QLatin1String("y"))
            return true;
        if (l == QLatin1String("0") || l == QLatin1String("false") || l == QLatin1String("f")
            || l == QLatin1String("n"))
            return false;
        throw badValue(text, field, "a yes or no");
    }
    }
    return text;
}

// Brings a raw value into the stored form of the field's type (see FieldDef.h).
QVariant asFieldType(const QVariant &raw, const FieldDef &field)
{
    switch (raw.typeId()) {
    case QMetaType::LongLong: {
        const qlonglong v = raw.toLongLong();
        switch (field.type) {
        case FieldType::String:
        case FieldType::Memo: return QString::number(v);
        case FieldType::Integer: return v;
        case FieldType::Float:
        case FieldType::Decimal: return double(v);
        case FieldType::Boolean: return v != 0;
        case FieldType::DateTime: throw badValue(QString::number(v), field, "a date and time");
        }
        break;
    }
    case QMetaType::Double: {
        const double v = raw.toDouble();
        switch (field.type) {
        case FieldType::String:
        case FieldType::Memo: return numberText(v);
        case FieldType::Integer: return qlonglong(qRound64(v));
        case FieldType::Float:
        case FieldType::Decimal: return v;
        case FieldType::Boolean: return v != 0;
        case FieldType::DateTime: throw badValue(numberText(v), field, "a date and time");
        }
        break;
    }
    case QMetaType::QString:
        return textAsType(raw.toString(), field);
    case QMetaType::QByteArray:
        return textAsType(QString::fromUtf8(raw.toByteArray()), field);
    default:
        break;
    }
    return {};
}

// The type the values of an expression column share.
FieldType inferredType(const QVector<Row> &rows, int c)
{
    bool anyInt = false, anyReal = false, anyText = false, allDates = true;
    for (const Row &row : rows) {
        const QVariant &v = row[c];
        switch (v.typeId()) {
        case QMetaType::LongLong: anyInt = true; break;
        case QMetaType::Double: anyReal = true; break;
        case QMetaType::QString:
            anyText = true;
            allDates = allDates && isStoredDateText(v.toString());
            break;
        case QMetaType::QByteArray: anyText = true; allDates = false; break;
        default: break;
        }
    }
    if (anyText)
        return !anyInt && !anyReal && allDates ? FieldType::DateTime : FieldType::String;
    if (anyReal)
        return FieldType::Float;
    if (anyInt)
        return FieldType::Integer;
    return FieldType::String;
}

// The UTF-8 form of a text, written at `out` (which has room for three bytes per UTF-16 unit);
// returns the end. Bound texts are short names and numbers, mostly Chinese: a plain loop is
// several times cheaper per text than the general converter. A text holding a surrogate (a
// character beyond the basic plane) returns nullptr and goes through the converter instead.
char *putUtf8(QStringView text, char *out)
{
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    // Runs of plain ASCII (waybill numbers, dates typed as text) four units at a time.
    while (end - p >= 4) {
        quint64 four;
        std::memcpy(&four, p, sizeof four);
        if (four & 0xff80ff80ff80ff80ULL)
            break;
        out[0] = char(p[0]);
        out[1] = char(p[1]);
        out[2] = char(p[2]);
        out[3] = char(p[3]);
        out += 4;
        p += 4;
    }
    for (; p != end; ++p) {
        const char16_t c = *p;
        if (c < 0x80) {
            *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xc0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3f));
        } else if (c >= 0xd800 && c < 0xe000) {
            return nullptr;
        } else {
            *out++ = char(0xe0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3f));
            *out++ = char(0x80 | (c & 0x3f));
        }
    }
    return out;
}

// The bytes of one statement's bound texts and dates, kept until the statement has run and its
// bindings are cleared. The buffer is sized for every text and date before the first is bound
// (so no binding moves) and is reused by the next statement: a run of inserts allocates nothing
// per row, in our code or in the engine (a date bound as a copy would cost the engine a small
// allocation per date, and freeing those between the engine's page allocations made each of
// those far dearer).
struct BoundBytes {
    static constexpr qsizetype kDateBytes = 20; // formatStoredDate's text and its zero
    QByteArray texts;
    char *next = nullptr;
    std::vector<QByteArray> others; // blobs
    QStringEncoder utf8{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};

    void prepare(const ServerConnection::ValueRefs &params)
    {
        qsizetype room = 0;
        for (const QVariant *p : params) {
            switch (p->typeId()) {
            case QMetaType::QString:
                // Three bytes per UTF-16 unit and one more: the bound the converter (used for
                // texts with surrogates) asks for, without asking it for every text.
                room += 3 * (static_cast<const QString *>(p->constData())->size() + 1);
                break;
            case QMetaType::QDateTime:
            case QMetaType::QDate:
                room += kDateBytes;
                break;
            default:
                break;
            }
        }
        if (texts.size() < room)
            texts.resize(room);
        next = texts.data();
        others.clear();
    }
    // A text not counted by prepare (a conversion) is kept on its own.
    QByteArrayView add(QStringView text, bool counted)
    {
        if (!counted) {
            others.push_back(text.toUtf8());
            return others.back();
        }
        char *start = next;
        next = putUtf8(text, start);
        if (!next)
            next = utf8.appendToBuffer(start, text);
        return QByteArrayView(start, next - start);
    }
    // A date counted by prepare, in the stored form.
    QByteArrayView addDate(const QDateTime &dt)
    {
        char *start = next;
        formatStoredDate(dt, start);
        next += kDateBytes;
        return QByteArrayView(start, kDateBytes - 1);
    }
};

// Binds one parameter without copying it again: texts and dates go into `bytes`.
void bindValue(sqlite3_stmt *s, int index, const QVariant &v, BoundBytes &bytes)
{
    int rc = SQLITE_OK;
    auto bindText = [&](QStringView text, bool counted = false) {
        const QByteArrayView b = bytes.add(text, counted);
        return sqlite3_bind_text(s, index, b.data(), int(b.size()), SQLITE_STATIC);
    };
    auto bindDate = [&](const QDateTime &dt) {
        if (!dt.isValid())
            return sqlite3_bind_null(s, index);
        const QByteArrayView b = bytes.addDate(dt);
        return sqlite3_bind_text(s, index, b.data(), int(b.size()), SQLITE_STATIC);
    };
    // Texts first: most values are; isNull() also answers for an invalid value.
    if (v.typeId() == QMetaType::QString && !v.isNull()) {
        rc = bindText(*static_cast<const QString *>(v.constData()), true);
    } else if (v.isNull()) {
        rc = sqlite3_bind_null(s, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar: rc = sqlite3_bind_int64(s, index, v.toLongLong()); break;
        case QMetaType::Double:
        case QMetaType::Float: rc = sqlite3_bind_double(s, index, v.toDouble()); break;
        case QMetaType::Bool: rc = sqlite3_bind_int(s, index, v.toBool() ? 1 : 0); break;
        case QMetaType::QDateTime: rc = bindDate(*static_cast<const QDateTime *>(v.constData())); break;
        case QMetaType::QDate: {
            const QDate d = v.toDate();
            rc = bindDate(d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime());
            break;
        }
        case QMetaType::QTime: rc = bindText(v.toTime().toString(QStringLiteral("hh:mm:ss"))); break;
        case QMetaType::QByteArray:
            bytes.others.push_back(v.toByteArray());
            rc = sqlite3_bind_blob(s, index, bytes.others.back().constData(), int(bytes.others.back().size()),
                                   SQLITE_STATIC);
            break;
        default:
            if (!v.canConvert<QString>())
                throw ServerError(ServerError::Kind::Failed,
                                  QStringLiteral("A value of type %1 cannot be sent to the server")
                                      .arg(QLatin1String(v.typeName())));
            rc = bindText(v.toString());
        }
    }
    if (rc != SQLITE_OK)
        throw ServerError(ServerError::Kind::Failed,
                          QStringLiteral("Cannot bind parameter %1: %2")
                              .arg(index)
                              .arg(QString::fromUtf8(sqlite3_errstr(rc))),
                          rc);
}

// A prepared statement for the length of one use. A cached statement is left ready for its next
// use, however this one ends; a statement kept for this use only is finalized.
class StatementUse {
public:
    StatementUse(sqlite3_stmt *stmt, bool cached) : m_stmt(stmt), m_cached(cached) {}
    StatementUse(const StatementUse &) = delete;
    StatementUse &operator=(const StatementUse &) = delete;
    ~StatementUse()
    {
        if (m_cached) {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        } else {
            sqlite3_finalize(m_stmt);
        }
    }
    sqlite3_stmt *get() const { return m_stmt; }

private:
    sqlite3_stmt *m_stmt;
    bool m_cached;
};

bool isMemoryPath(const QString &path)
{
    return path.isEmpty() || path == QLatin1String(":memory:")
           || path.startsWith(QLatin1String("file::memory:"));
}

QString quoteIdentifier(const QString &name)
{
    QString q = name;
    q.replace(u'"', QLatin1String("\"\""));
    return u'"' + q + u'"';
}

// True when nothing but blanks, semicolons and comments follows.
bool onlyTrivia(const char *tail)
{
    const char *p = tail;
    while (*p) {
        if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == ';') {
            ++p;
        } else if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char *end = std::strstr(p + 2, "*/");
            if (!end)
                return true;
            p = end + 2;
        } else {
            return false;
        }
    }
    return true;
}

// The name of a result column as the application server gives it: a column referenced through
// a subquery's alias ("a.SCAN_DATE") is named after the column alone, as it is when the engine
// flattens the subquery.
QString resultColumnName(const char *raw)
{
    const QString name = QString::fromUtf8(raw);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1 || name.indexOf(QLatin1Char('.'), dot + 1) >= 0)
        return name;
    const auto isWord = [](QStringView part) {
        if (part.isEmpty() || part.front().isDigit())
            return false;
        for (const QChar c : part)
            if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#')))
                return false;
        return true;
    };
    const QStringView view(name);
    return isWord(view.left(dot)) && isWord(view.mid(dot + 1)) ? name.mid(dot + 1) : name;
}

} // namespace

// ---- connection ------------------------------------------------------------------------------

struct SqliteServer::Private {
    struct Cached {
        sqlite3_stmt *stmt = nullptr;
        quint64 lastUse = 0;
    };
    // Enough for every statement text a window repeats; older ones are prepared again on demand.
    static constexpr int kCacheCapacity = 128;

    QString path;
    sqlite3 *db = nullptr;
    QHash<QString, Cached> cache;
    quint64 uses = 0;
    struct {
        QString sql;
        sqlite3_stmt *stmt = nullptr;
    } last; // the statement used last, held in the cache
    BoundBytes boundBytes;
    qint64 clockOffset = 0;
    QDateTime frozenClock;

    ~Private()
    {
        for (const Cached &c : std::as_const(cache))
            sqlite3_finalize(c.stmt);
        if (db) {
            if (!sqlite3_get_autocommit(db))
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
    }

    ServerError error(int rc, const QString &detail = QString()) const
    {
        const ServerError::Kind kind = (rc & 0xff) == SQLITE_CONSTRAINT ? ServerError::Kind::Refused
                                                                        : ServerError::Kind::Failed;
        const QString text = detail.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(db)) : detail;
        return ServerError(kind, text, rc);
    }

    // Texts longer than this carry their values (a list of 999 waybill numbers) and are built
    // for one use; keeping them prepared would only hold memory.
    static constexpr int kLongestCachedText = 4096;

    StatementUse statement(const QString &sql)
    {
        // A run of one statement (the inserts of an apply share one text) skips the hashing
        // of its text: the same text object as last time is the same statement.
        if (last.stmt && sql.isSharedWith(last.sql))
            return StatementUse(last.stmt, true);
        if (last.stmt) {
            const auto previous = cache.find(last.sql);
            if (previous != cache.end())
                previous->lastUse = ++uses;
            last = {};
        }
        const auto it = cache.find(sql);
        if (it != cache.end()) {
            it->lastUse = ++uses;
            last = {sql, it->stmt};
            return StatementUse(it->stmt, true);
        }
        const QByteArray utf8 = translateOracleSql(sql, SqlEngine::Sqlite).toUtf8();
        sqlite3_stmt *stmt = nullptr;
        const char *tail = nullptr;
        const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()) + 1, &stmt, &tail);
        if (rc != SQLITE_OK)
            throw error(rc);
        if (!stmt)
            throw ServerError(ServerError::Kind::Failed, QStringLiteral("The statement is empty"));
        if (tail && !onlyTrivia(tail)) {
            sqlite3_finalize(stmt);
            throw ServerError(ServerError::Kind::Failed,
                              QStringLiteral("Only one statement can run at a time"));
        }
        if (sql.size() > kLongestCachedText)
            return StatementUse(stmt, false);
        if (cache.size() >= kCacheCapacity) {
            auto oldest = cache.begin();
            for (auto c = cache.begin(); c != cache.end(); ++c)
                if (c->lastUse < oldest->lastUse)
                    oldest = c;
            sqlite3_finalize(oldest->stmt);
            cache.erase(oldest);
        }
        cache.insert(sql, Cached{stmt, ++uses});
        last = {sql, stmt};
        return StatementUse(stmt, true);
    }

    // Runs a statement to its end, binding the parameters; returns the rows it changed.
    int run(const QString &sql, const QVariantList &params = {})
    {
        ServerConnection::ValueRefs refs;
        refs.reserve(params.size());
        for (const QVariant &v : params)
            refs.append(&v);
        return run(sql, refs);
    }
    int run(const QString &sql, const ServerConnection::ValueRefs &params)
    {
        boundBytes.prepare(params); // outlives the bindings, which `use` clears
        const StatementUse use = statement(sql);
        sqlite3_stmt *stmt = use.get();
        const int expected = sqlite3_bind_parameter_count(stmt);
        if (expected != params.size())
            throw ServerError(ServerError::Kind::Failed,
                              QStringLiteral("The statement takes %1 parameters, %2 were given")
                                  .arg(expected)
                                  .arg(params.size()));
        for (int i = 0; i < params.size(); ++i)
            bindValue(stmt, i + 1, *params[i], boundBytes);
        const int before = sqlite3_total_changes(db);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            throw error(rc);
        return sqlite3_total_changes(db) != before ? sqlite3_changes(db) : 0;
    }

    struct ColumnInfo {
        QString name;
        int keyPosition; // 0 when the column is not part of the primary key
    };

    std::vector<ColumnInfo> tableInfo(const QString &table)
    {
        const StatementUse use =
            statement(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table)));
        sqlite3_stmt *stmt = use.get();
        std::vector<ColumnInfo> columns;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            columns.push_back({QString::fromUtf8(reinterpret_cast<const char *>(
                                   sqlite3_column_text(stmt, 1))),
                               sqlite3_column_int(stmt, 5)});
        if (rc != SQLITE_DONE)
            throw error(rc);
        if (columns.empty())
            throw ServerError(ServerError::Kind::Failed,
                              QStringLiteral("The table %1 does not exist").arg(table));
        return columns;
    }
};

SqliteServer::SqliteServer(const QString &path) : d(std::make_unique<Private>())
{
    d->path = path;
    useEngineAllocator();
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &d->db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const QString reason = d->db ? QString::fromUtf8(sqlite3_errmsg(d->db))
                                     : QString::fromUtf8(sqlite3_errstr(rc));
        throw ServerError(ServerError::Kind::Failed,
                          QStringLiteral("Cannot open the server database %1: %2").arg(path, reason),
                          rc);
    }
    sqlite3_extended_result_codes(d->db, 1);
    // Another process (a second workstation on the same file) may hold the write lock briefly.
    sqlite3_busy_timeout(d->db, 5000);
    registerOracleFunctions(d->db);
    // Readers go on while an upload writes.
    if (!isMemoryPath(path))
        d->run(QStringLiteral("PRAGMA journal_mode=WAL"));
}

SqliteServer::~SqliteServer() = default;

ResultSet SqliteServer::open(const QString &sql)
{
    const StatementUse use = d->statement(sql);
    sqlite3_stmt *stmt = use.get();
    const int n = sqlite3_column_count(stmt);
    if (n == 0)
        throw ServerError(ServerError::Kind::Failed,
                          QStringLiteral("The statement returns no rows to open"));
    if (sqlite3_bind_parameter_count(stmt) > 0)
        throw ServerError(ServerError::Kind::Failed,
                          QStringLiteral("A query to open cannot take parameters"));

    ResultSet result;
    result.fields.resize(n);
    std::vector<bool> inferred(n, false);
    for (int c = 0; c < n; ++c) {
        FieldDef &f = result.fields[c];
        f.name = resultColumnName(sqlite3_column_name(stmt, c));
        const char *decl = sqlite3_column_decltype(stmt, c);
        const std::optional<DeclaredType> type =
            decl ? declaredFieldType(QString::fromUtf8(decl)) : std::nullopt;
        if (type) {
            f.type = type->type;
            f.size = type->size;
        } else {
            inferred[c] = true;
        }
        const char *database = sqlite3_column_database_name(stmt, c);
        const char *table = sqlite3_column_table_name(stmt, c);
        const char *column = sqlite3_column_origin_name(stmt, c);
        int notNull = 0;
        if (database && table && column
            && sqlite3_table_column_metadata(d->db, database, table, column, nullptr, nullptr,
                                             &notNull, nullptr, nullptr)
                   == SQLITE_OK)
            f.required = notNull != 0;
    }

    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        Row row(n);
        for (int c = 0; c < n; ++c) {
            const QVariant raw = rawValue(stmt, c);
            row[c] = inferred[c] || !raw.isValid() ? raw : asFieldType(raw, result.fields[c]);
        }
        result.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        throw d->error(rc);

    for (int c = 0; c < n; ++c) {
        if (!inferred[c])
            continue;
        FieldDef &f = result.fields[c];
        f.type = inferredType(result.rows, c);
        for (Row &row : result.rows)
            if (row[c].isValid())
                row[c] = asFieldType(row[c], f);
    }
    return result;
}

int SqliteServer::execute(const QString &sql, const QVariantList &params)
{
    return d->run(sql, params);
}

int SqliteServer::executeValues(const QString &sql, const ValueRefs &params)
{
    return d->run(sql, params);
}

QStringList SqliteServer::primaryKey(const QString &table)
{
    std::vector<Private::ColumnInfo> columns = d->tableInfo(table);
    std::vector<Private::ColumnInfo> key;
    for (const auto &c : columns)
        if (c.keyPosition > 0)
            key.push_back(c);
    std::sort(key.begin(), key.end(),
              [](const auto &a, const auto &b) { return a.keyPosition < b.keyPosition; });
    QStringList names;
    for (const auto &c : key)
        names << c.name;
    return names;
}

QStringList SqliteServer::tableColumns(const QString &table)
{
    QStringList names;
    for (const auto &c : d->tableInfo(table))
        names << c.name;
    return names;
}

void SqliteServer::startTransaction()
{
    if (inTransaction())
        throw ServerError(ServerError::Kind::Failed,
                          QStringLiteral("A transaction is already open on the server connection"));
    // Take the write lock now, not at the first write halfway through the request.
    d->run(QStringLiteral("BEGIN IMMEDIATE"));
}

void SqliteServer::commit()
{
    d->run(QStringLiteral("COMMIT"));
}

void SqliteServer::rollback()
{
    if (inTransaction())
        d->run(QStringLiteral("ROLLBACK"));
}

bool SqliteServer::inTransaction() const
{
    return sqlite3_get_autocommit(d->db) == 0;
}

void SqliteServer::savepoint(const QString &name)
{
    d->run(QStringLiteral("SAVEPOINT ") + quoteIdentifier(name));
}

void SqliteServer::releaseSavepoint(const QString &name)
{
    d->run(QStringLiteral("RELEASE SAVEPOINT ") + quoteIdentifier(name));
}

void SqliteServer::rollbackToSavepoint(const QString &name)
{
    d->run(QStringLiteral("ROLLBACK TO SAVEPOINT ") + quoteIdentifier(name));
}

QDateTime SqliteServer::serverTime()
{
    QDateTime now = d->frozenClock.isValid() ? d->frozenClock
                                             : QDateTime::currentDateTime().addSecs(d->clockOffset);
    const QTime t = now.time();
    now.setTime(QTime(t.hour(), t.minute(), t.second()));
    return now;
}

void SqliteServer::setServerTimeOffset(qint64 seconds)
{
    d->clockOffset = seconds;
}

void SqliteServer::freezeServerTime(const QDateTime &at)
{
    d->frozenClock = at.isValid() ? at.toLocalTime() : QDateTime();
}

void SqliteServer::executeScript(const QString &sql)
{
    const QByteArray utf8 = translateOracleSql(sql, SqlEngine::Sqlite).toUtf8();
    char *message = nullptr;
    const int rc = sqlite3_exec(d->db, utf8.constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(message);
        throw d->error(rc, text);
    }
}

void SqliteServer::executeScriptFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read the script %1: %2").arg(path, file.errorString()));
    executeScript(QString::fromUtf8(file.readAll()));
}

QString SqliteServer::path() const
{
    return d->path;
}

sqlite3 *SqliteServer::handle() const
{
    return d->db;
}

} // namespace kv
