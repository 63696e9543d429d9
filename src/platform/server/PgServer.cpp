#include "server/PgServer.h"

#include <libpq-fe.h>

#include <QCryptographicHash>
#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <QUuid>
#include <QLocale>
#include <QTime>
#include <QTimeZone>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <poll.h>
#include <thread>
#include <vector>

#include "server/OracleDialect.h"
#include "server/RepeatedTexts.h"
#include "server/ServerTransaction.h"
#include "server/ServerWait.h"
#include "server/StoredDate.h"

namespace kv {

namespace {

// Type OIDs from the server's catalog (pg_type); they are fixed for the built-in types.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26,
              kFloat4 = 700, kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082,
              kTimestamp = 1114, kTimestamptz = 1184, kNumeric = 1700;
// A type modifier carries the length header of the value in front of the declared width.
constexpr int kVarHeader = 4;

// Texts longer than this carry their values (a list of 999 waybill numbers) and are built for
// one use; keeping them prepared would only hold memory on the server.
constexpr int kLongestPreparedText = 4096;
// Enough for every statement text a window repeats; older ones are prepared again on demand.
constexpr int kPreparedCapacity = 128;

// Change-log rows sent per round trip. Their answers are small, so a batch's answers fit in the
// socket buffers while it is still being sent (a pipeline must not fill both directions).
constexpr int kRowsPerRoundTrip = 100;

// A run of at least this many inserts of one table goes by COPY through a temporary table;
// shorter ones cost less as statements than the temporary table's statements around them.
constexpr int kLeastCopiedRun = 64;
// Rows per COPY: enough that the statements around it cost little beside the rows, few enough
// that a chunk holding a refused row is cheap to send again one row at a time.
constexpr int kRowsPerCopy = 2000;
// COPY data is made and handed to libpq this much at a time: the server reads one slice while
// the next is made.
constexpr qsizetype kCopySliceBytes = 64 * 1024;
// The savepoint a chunk of copied rows goes in under; its refusal leaves the transaction as it was.
constexpr const char *kCopySavepoint = "kv_copy";
// The statements of a chunk's request: savepoint, temporary table, truncate, COPY, insert, release.
constexpr int kCopyStatements = 6;
constexpr int kCopyCreateStatement = 1;

// Old save marks are cleared after every this many commits of a connection.
constexpr quint64 kCommitsPerMarkCleanup = 200;

QString lostTransactionText()
{
    return QStringLiteral("与服务器的连接断开了，服务器已撤销未完成的事务，本次操作没有保存。");
}

// The savepoint each statement of a transaction runs under.
constexpr const char *kStatementSavepoint = "kv_stmt";

struct ResultDeleter {
    void operator()(PGresult *r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

QString quoteIdentifier(const QString &name)
{
    QString q = name;
    q.replace(u'"', QLatin1String("\"\""));
    return u'"' + q + u'"';
}

QString quoteLiteral(const QString &text)
{
    QString q = text;
    q.replace(u'\'', QLatin1String("''"));
    return u'\'' + q + u'\'';
}

bool resultOk(const PGresult *r)
{
    if (!r)
        return false;
    const ExecStatusType s = PQresultStatus(r);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_EMPTY_QUERY;
}

QString sqlState(const PGresult *r)
{
    const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    return state ? QString::fromLatin1(state) : QString();
}

// A constraint the statement breaks is a refusal, and so is a value that does not fit its
// column (too long a text, too large a number): both concern the one row, as a unique key
// does. Everything else means the request itself went wrong.
bool isRefusal(const QString &state)
{
    return state.startsWith(QLatin1String("23")) || state == QLatin1String("22001")
           || state == QLatin1String("22003");
}

// ---- parameters ------------------------------------------------------------------------------

// Whether a value (not null) has a text form. Only a byte array goes as raw bytes, which only a
// bytea column reads as it would read text.
bool hasTextForm(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        return false;
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return true;
    default:
        return v.canConvert<QString>();
    }
}

// The one place values take the form they are sent in, so that a row inserted by COPY holds
// exactly what the same row bound to a statement would. The form goes to `out`: null(); text in
// the server's input form, as ASCII made here or as a QString to go as UTF-8; or the bytes of a
// byte array, sent as they are (binary format). `index` names the parameter when a value has no
// form to send.
template <class Out> void sendForm(const QVariant &v, int index, Out &out)
{
    if (!v.isValid() || v.isNull())
        return out.null();
    switch (v.typeId()) {
    case QMetaType::QString: {
        const QString &s = *static_cast<const QString *>(v.constData());
        return s.isEmpty() ? out.null() : out.text(s); // Oracle keeps no empty text
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::Char:
    case QMetaType::SChar: {
        char digits[24];
        const char *end = std::to_chars(digits, digits + sizeof digits, v.toLongLong()).ptr;
        return out.ascii(digits, end - digits);
    }
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::UChar: {
        char digits[24];
        const char *end = std::to_chars(digits, digits + sizeof digits, v.toULongLong()).ptr;
        return out.ascii(digits, end - digits);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (std::isnan(d))
            return out.ascii("NaN", 3);
        if (std::isinf(d))
            return d > 0 ? out.ascii("Infinity", 8) : out.ascii("-Infinity", 9);
        return out.text(QString::number(d, 'g', QLocale::FloatingPointShortest));
    }
    case QMetaType::Bool:
        return out.ascii(v.toBool() ? "1" : "0", 1);
    case QMetaType::QDateTime: {
        const QDateTime &dt = *static_cast<const QDateTime *>(v.constData());
        if (!dt.isValid())
            return out.null();
        char stored[20];
        formatStoredDate(dt, stored);
        return out.ascii(stored, 19);
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (!d.isValid())
            return out.null();
        return out.text(d.toString(QStringLiteral("yyyy-MM-dd 00:00:00")));
    }
    case QMetaType::QTime:
        return out.text(v.toTime().toString(QStringLiteral("hh:mm:ss")));
    case QMetaType::QByteArray:
        return out.bytes(*static_cast<const QByteArray *>(v.constData()));
    default:
        if (!v.canConvert<QString>())
            throw ServerError(ServerError::Kind::Failed,
                              QStringLiteral("A value of type %1 cannot be sent to the server (parameter %2)")
                                  .arg(QLatin1String(v.typeName()))
                                  .arg(index));
        return out.text(v.toString());
    }
}

// Parameters as libpq takes them.
class Params {
public:
    explicit Params(const QVariantList &values)
    {
        fill(int(values.size()), [&values](int i) -> const QVariant & { return values[i]; });
    }
    // The values of a change-log row, read where they are held.
    explicit Params(const ServerConnection::ValueRefs &values)
    {
        fill(int(values.size()), [&values](int i) -> const QVariant & { return *values[i]; });
    }
    int count() const { return int(m_values.size()); }
    const char *const *values() const { return m_values.data(); }
    const int *lengths() const { return m_lengths.data(); }
    const int *formats() const { return m_formats.data(); }

    // sendForm's receiver.
    void null() { push(QByteArray(), true); }
    void ascii(const char *text, qsizetype size) { push(QByteArray(text, size)); }
    void text(const QString &text) { push(text.toUtf8()); }
    void bytes(const QByteArray &bytes) { push(bytes, false, 1); }

private:
    template <class Value> void fill(int n, const Value &value)
    {
        m_data.reserve(n);
        for (int i = 0; i < n; ++i)
            sendForm(value(i), i + 1, *this);
        for (size_t i = 0; i < m_data.size(); ++i)
            m_values.push_back(m_null[i] ? nullptr : m_data[i].constData());
    }
    void push(QByteArray bytes, bool isNull = false, int format = 0)
    {
        m_lengths.push_back(int(bytes.size()));
        m_data.push_back(std::move(bytes));
        m_null.push_back(isNull);
        m_formats.push_back(format);
    }

    std::vector<QByteArray> m_data;
    std::vector<bool> m_null;
    std::vector<const char *> m_values;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;
};

// Values in COPY's text format, appended to `out`, that the server reads back into exactly the
// text a parameter would carry: \N for null; backslash, tab, newline and carriage return
// escaped; a byte array (only ever for a bytea column) in bytea's hex form. libpq sends a text
// parameter up to its first NUL, so the text ends there here too. A receiver for sendForm.
struct CopyText {
    QByteArray &out;

    void null() { out += "\\N"; }
    void ascii(const char *text, qsizetype size) { escaped(text, qstrnlen(text, size_t(size))); }
    void text(const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        escaped(utf8.constData(), qstrnlen(utf8.constData(), size_t(utf8.size())));
    }
    void bytes(const QByteArray &bytes)
    {
        out += "\\\\x";
        out += bytes.toHex();
    }

private:
    void escaped(const char *p, qsizetype size)
    {
        const char *const end = p + size;
        while (p < end) {
            const char *plain = p;
            while (p < end && *p != '\\' && *p != '\t' && *p != '\n' && *p != '\r')
                ++p;
            out.append(plain, p - plain);
            if (p == end)
                break;
            switch (*p++) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            default: out += "\\r"; break;
            }
        }
    }
};

// The value of a field of a row, or a null one past its end.
const QVariant &valueAt(const Row &row, int field)
{
    static const QVariant null;
    return field >= 0 && field < row.size() ? row.at(field) : null;
}

// A column name as an unquoted name in a statement reaches it: ASCII letters in lower case. Null
// for a name that would need quotes.
QString foldedName(const QString &name)
{
    if (name.isEmpty() || name[0].isDigit() || name[0] == u'$')
        return {};
    QString folded = name;
    for (QChar &c : folded) {
        const char16_t u = c.unicode();
        if (u >= 'A' && u <= 'Z')
            c = QChar(char16_t(u + ('a' - 'A')));
        else if (!((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '$'))
            return {};
    }
    return folded;
}

// ---- values ----------------------------------------------------------------------------------

// "2024-03-01 10:15:59+08", "...+05:30", "...-03:30:12": the instant, in local time.
QDateTime parseZonedDate(const QString &text)
{
    int sign = -1;
    for (int i = int(text.size()) - 1; i > 10; --i) {
        if (text[i] == u'+' || text[i] == u'-') {
            sign = i;
            break;
        }
    }
    if (sign < 0)
        return parseStoredDate(text);
    const QDateTime wall = parseStoredDate(text.left(sign));
    if (!wall.isValid())
        return {};
    const QStringList parts = text.mid(sign + 1).split(u':');
    int seconds = 0;
    const int scale[] = {3600, 60, 1};
    for (int i = 0; i < parts.size() && i < 3; ++i)
        seconds += parts[i].toInt() * scale[i];
    if (text[sign] == u'-')
        seconds = -seconds;
    return QDateTime(wall.date(), wall.time(), QTimeZone(seconds)).toLocalTime();
}

bool isWholeNumberText(const char *v)
{
    const char *dot = std::strchr(v, '.');
    if (!dot)
        return std::strpbrk(v, "eEnN") == nullptr; // no exponent, NaN or infinity
    for (const char *p = dot + 1; *p; ++p)
        if (*p != '0')
            return false;
    return true;
}

struct Column {
    FieldDef def;
    Oid type = 0;
    bool numberOfUnknownScale = false; // numeric without a declared scale
};

QVariant readValue(const PGresult *r, int row, int c, const Column &col)
{
    if (PQgetisnull(r, row, c))
        return {};
    const char *v = PQgetvalue(r, row, c);
    const int length = PQgetlength(r, row, c);
    switch (col.def.type) {
    case FieldType::Integer: {
        bool ok = false;
        const qlonglong n = QByteArray::fromRawData(v, length).toLongLong(&ok);
        if (ok)
            return n;
        return qlonglong(qRound64(QByteArray::fromRawData(v, length).toDouble()));
    }
    case FieldType::Float:
    case FieldType::Decimal:
        return QByteArray::fromRawData(v, length).toDouble();
    case FieldType::Boolean:
        return v[0] == 't';
    case FieldType::DateTime: {
        const QString text = QString::fromLatin1(v, length);
        const QDateTime dt = col.type == kTimestamptz ? parseZonedDate(text) : parseStoredDate(text);
        return dt.isValid() ? QVariant(dt) : QVariant(); // infinity has no QDateTime
    }
    case FieldType::String:
    case FieldType::Memo: {
        const QString text = QString::fromUtf8(v, length);
        if (text.trimmed().isEmpty())
            return {}; // an empty text is no value, as on Oracle
        return text;
    }
    }
    return {};
}

} // namespace

// ---- connection ------------------------------------------------------------------------------

struct PgServer::Private {
    struct Prepared {
        QByteArray name;
        int parameters = 0;
        quint64 lastUse = 0;
    };
    struct Attribute {
        QString name;
        bool notNull = false;
    };

    explicit Private(ServerConnection &owner) : owner(owner) {}

    ServerConnection &owner; // told whether the server could be reached
    QString connection;
    QString password;
    QString schema;
    PgServer::Limits limits;
    PGconn *conn = nullptr;
    // A request is waiting for its answer: the clerk's events run meanwhile (the wait window),
    // and none of them may start another request on this connection.
    bool waiting = false;
    // Whether the request now under way was sent inside a transaction: a connection given up
    // while waiting for its answer takes that transaction with it.
    bool sentInTransaction = false;
    // KV_SAVE_MARK: looked up once per connection.
    std::optional<bool> saveMarks;
    quint64 commits = 0;
    // A commit whose answer was lost and the session that ran it, until the server is asked.
    QString unresolvedMark;
    int unresolvedBackend = 0;
    QHash<QString, Prepared> prepared;
    quint64 uses = 0;
    quint64 serial = 0;
    QHash<Oid, QHash<int, Attribute>> attributes; // table -> column number -> column
    // The connection went while a transaction was open: it is gone on the server, and the
    // caller has to learn that before anything else runs.
    bool lostTransaction = false;
    qint64 clockOffset = 0;
    QDateTime frozenClock;
    PgServer::Traffic traffic;
    // The server lets this login make no temporary tables: inserts go one statement a row.
    bool noTempTables = false;

    ~Private()
    {
        if (conn)
            PQfinish(conn);
    }

    QString describe() const
    {
        if (!conn)
            return connection.isEmpty() ? QStringLiteral("the default server") : QString();
        const QString user = QString::fromUtf8(PQuser(conn));
        const QString host = QString::fromUtf8(PQhost(conn));
        const QString port = QString::fromUtf8(PQport(conn));
        const QString db = QString::fromUtf8(PQdb(conn));
        return QStringLiteral("%1@%2:%3/%4").arg(user, host, port, db);
    }

    QString connectionMessage() const
    {
        return conn ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : QString();
    }

    void connect()
    {
        dropConnection();
        // The limits come before the connection string, so that what it says wins.
        const auto number = [](int n) { return QByteArray::number(n); };
        std::vector<QByteArray> held;
        std::vector<const char *> keys, values;
        const auto add = [&](const char *key, QByteArray value) {
            held.push_back(std::move(value));
            keys.push_back(key);
            values.push_back(nullptr);
        };
        if (limits.connectSeconds > 0)
            add("connect_timeout", number(limits.connectSeconds));
        if (limits.keepaliveIdleSeconds > 0) {
            add("keepalives", "1");
            add("keepalives_idle", number(limits.keepaliveIdleSeconds));
            if (limits.keepaliveIntervalSeconds > 0)
                add("keepalives_interval", number(limits.keepaliveIntervalSeconds));
            if (limits.keepaliveCount > 0)
                add("keepalives_count", number(limits.keepaliveCount));
            // Data the server never acknowledges gives up as soon as a silent peer would.
            add("tcp_user_timeout", number(1000 * (limits.keepaliveIdleSeconds +
                                                   limits.keepaliveIntervalSeconds * std::max(limits.keepaliveCount, 1))));
        }
        add("dbname", connection.toUtf8());
        add("client_encoding", "UTF8");
        add("fallback_application_name", "korvane");
        if (!password.isEmpty())
            add("password", password.toUtf8());
        for (size_t i = 0; i < held.size(); ++i)
            values[i] = held[i].constData();
        keys.push_back(nullptr);
        values.push_back(nullptr);
        conn = PQconnectStartParams(keys.data(), values.data(), 1);
        if (!conn)
            throw ServerError(ServerError::Kind::Failed, QStringLiteral("无法连接服务器：内存不足。"));
        awaitConnection();
        // Every wait goes through awaitSocket, which bounds it.
        PQsetnonblocking(conn, 1);
        // "relation already exists, skipping" and the like are no news to anyone.
        PQsetNoticeProcessor(conn, [](void *, const char *) {}, nullptr);

        // Dates travel as ISO text in local time; backslashes in literals are plain characters,
        // as in the dialect.
        QString setup = QStringLiteral("SET DateStyle = 'ISO, YMD'; SET IntervalStyle = 'postgres'; "
                                       "SET standard_conforming_strings = on;");
        const auto bound = [&setup](const char *name, int seconds) {
            if (seconds > 0)
                setup += QStringLiteral(" SET %1 = %2;").arg(QLatin1String(name)).arg(qint64(seconds) * 1000);
        };
        bound("statement_timeout", limits.statementSeconds);
        bound("lock_timeout", limits.lockSeconds);
        bound("idle_in_transaction_session_timeout", limits.idleInTransactionSeconds);
        if (!schema.isEmpty())
            setup += QStringLiteral(" SET search_path = %1;").arg(quoteIdentifier(schema));
        // The server's clock comes with the set-up, so that the workstation knows it without
        // asking again.
        setup += QStringLiteral(" select floor(extract(epoch from clock_timestamp()))::int8");
        const Result clock = simple(setup);
        const qint64 serverSecs = QByteArray(PQgetvalue(clock.get(), 0, 0)).toLongLong();
        pinTimeZone();
        ServerConnection::Reachability reached;
        reached.clockOffsetSecs = serverSecs - QDateTime::currentSecsSinceEpoch() + clockOffset;
        owner.reportReachability(reached);
    }

    // The longest a connection may take: libpq's connect_timeout (as the connection string or
    // the limits say) for every host the string names. libpq leaves that bound to whoever polls.
    int connectBoundMs() const
    {
        int seconds = 0, hosts = 1;
        if (PQconninfoOption *options = PQconninfo(conn)) {
            for (PQconninfoOption *o = options; o->keyword; ++o) {
                if (!o->val)
                    continue;
                if (qstrcmp(o->keyword, "connect_timeout") == 0)
                    seconds = QByteArray(o->val).toInt();
                else if (qstrcmp(o->keyword, "host") == 0)
                    hosts = std::max<int>(1, int(QByteArray(o->val).count(',')) + 1);
            }
            PQconninfoFree(options);
        }
        return seconds > 0 ? seconds * hosts * 1000 : -1;
    }

    // Drives the connection that PQconnectStartParams began to its end, within connectBoundMs,
    // showing the wait as every request does.
    void awaitConnection()
    {
        const int boundMs = connectBoundMs();
        QElapsedTimer since;
        since.start();
        ServerWait wait;
        const WaitingFlag flag(*this);
        PostgresPollingStatusType state = PGRES_POLLING_WRITING;
        for (;;) {
            if (PQstatus(conn) == CONNECTION_BAD || state == PGRES_POLLING_FAILED)
                failConnecting(connectionMessage());
            if (state == PGRES_POLLING_OK)
                return;
            int remaining = -1;
            if (boundMs > 0) {
                remaining = boundMs - int(since.elapsed());
                if (remaining <= 0)
                    failConnecting(QStringLiteral("timeout expired"));
            }
            pollfd p{PQsocket(conn), short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
            const int n = ::poll(&p, 1, wait.pollSlice(remaining));
            if (n < 0 && errno != EINTR)
                failConnecting(QString::fromLocal8Bit(strerror(errno)));
            if (n == 0) {
                if (!wait.stillWanted(boundMs)) {
                    PQfinish(conn);
                    conn = nullptr;
                    throw stoppedWaiting();
                }
                continue;
            }
            if (n > 0)
                state = PQconnectPoll(conn);
        }
    }

    [[noreturn]] void failConnecting(const QString &technical)
    {
        const QString where = describe();
        PQfinish(conn);
        conn = nullptr;
        ServerError error = connectFailure(where, technical);
        owner.reportReachability({false, error.message(), 0});
        throw error;
    }

    // What a clerk is told when no connection could be made; libpq's own words go under the
    // details.
    ServerError connectFailure(const QString &where, const QString &technical) const
    {
        QString text;
        if (technical.contains(QLatin1String("no password supplied")))
            text = QStringLiteral("无法登录服务器 %1：没有密码。请把密码写入 libpq 的密码文件（~/.pgpass，"
                                  "或 PGPASSFILE 所指的文件，权限 0600），或写入只有本人可读的主程序设置文件"
                                  "（korvane-host.ini）[Server] 一节的 Password。")
                       .arg(where);
        else if (technical.contains(QLatin1String("password authentication failed")))
            text = QStringLiteral("服务器 %1 拒绝了登录：用户名或密码不对。请核对 libpq 的密码文件（~/.pgpass）"
                                  "或主程序设置文件（korvane-host.ini）[Server] Password 中的密码。")
                       .arg(where);
        else
            text = QStringLiteral("无法连接服务器 %1。请检查网络，或稍后再试。").arg(where);
        return ServerError(ServerError::Kind::Failed, text).withDetails(technical);
    }

    // The clerk stopped waiting: the request is abandoned with its connection (a transaction on
    // it is rolled back by the server), and the server is asked to stop working on it.
    ServerError stoppedWaiting() const
    {
        return ServerError(ServerError::Kind::Failed,
                           QStringLiteral("已停止等待服务器应答，本次操作没有完成，数据没有保存。"));
    }

    [[noreturn]] void abandon()
    {
        if (PGcancel *cancel = PQgetCancel(conn)) {
            // Sent on a thread of its own: a server that does not answer must not hold the
            // window that just gave up on it.
            std::thread([cancel] {
                char error[256];
                PQcancel(cancel, error, sizeof error);
                PQfreeCancel(cancel);
            }).detach();
        }
        dropConnection();
        lostTransaction = sentInTransaction;
        throw stoppedWaiting();
    }

    struct WaitingFlag {
        explicit WaitingFlag(Private &d) : d(d), was(d.waiting) { d.waiting = true; }
        ~WaitingFlag() { d.waiting = was; }
        Private &d;
        bool was;
    };

    void dropConnection()
    {
        if (conn) {
            PQfinish(conn);
            conn = nullptr;
        }
        prepared.clear();
        attributes.clear();
        saveMarks.reset();
    }

    // The session reads and writes dates in the workstation's own zone; a zone the server does
    // not know by name is given by its offset from UTC.
    void pinTimeZone()
    {
        const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
        if (!zone.isEmpty()) {
            Result r(exec(QStringLiteral("SET TimeZone = %1").arg(quoteLiteral(zone)).toUtf8()));
            if (resultOk(r.get()))
                return;
        }
        const int offset = QDateTime::currentDateTime().offsetFromUtc();
        const int minutes = std::abs(offset) / 60;
        simple(QStringLiteral("SET TIME ZONE INTERVAL '%1%2:%3' HOUR TO MINUTE")
                   .arg(offset < 0 ? u'-' : u'+')
                   .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                   .arg(minutes % 60, 2, 10, QLatin1Char('0')));
    }

    bool hasSaveMarks()
    {
        if (!saveMarks)
            saveMarks = PQgetvalue(run(QStringLiteral("select to_regclass('kv_save_mark') is not null"), {}).get(), 0, 0)[0] == 't';
        return *saveMarks;
    }

    // Marks older than a week tell nobody anything. Housekeeping after a commit that succeeded:
    // rows another workstation is clearing are skipped, and a failure here is not the save's.
    void clearOldMarks()
    {
        try {
            simple(QStringLiteral("DELETE FROM kv_save_mark WHERE ctid IN (SELECT ctid FROM kv_save_mark "
                                  "WHERE saved_at < localtimestamp - interval '7 days' LIMIT 1000 FOR UPDATE SKIP LOCKED)"));
        } catch (const ServerError &) {
        }
    }

    bool transactionOpen() const
    {
        if (!conn || PQstatus(conn) != CONNECTION_OK)
            return false;
        const PGTransactionStatusType s = PQtransactionStatus(conn);
        return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
    }

    // Before every request: a lost transaction is reported first; a lost connection is opened
    // again.
    void ensureConnected()
    {
        if (waiting)
            throw ServerError(ServerError::Kind::Failed,
                              QStringLiteral("服务器还在处理上一个请求，请等它完成或取消后再试。"));
        if (lostTransaction)
            throw ServerError(ServerError::Kind::Failed, lostTransactionText());
        if (!conn || PQstatus(conn) != CONNECTION_OK)
            connect();
    }

    // After a request went wrong: when the connection is gone, it is reported as such.
    void checkConnection(bool transactionWasOpen)
    {
        if (!conn || PQstatus(conn) == CONNECTION_OK)
            return;
        const QString reason = connectionMessage();
        dropConnection();
        lostTransaction = transactionWasOpen;
        const QString text = QStringLiteral("与服务器的连接断开了，本次操作没有完成。");
        owner.reportReachability({false, text, 0});
        throw ServerError(ServerError::Kind::Failed, text).withDetails(reason);
    }

    // Waits until what is queued has gone out and, for an answer, until the answer can be read
    // without blocking. A server that takes or sends nothing for the answer's time is given up:
    // nobody knows what it is doing with the request, so the connection goes with it.
    void awaitSocket(bool forAnswer)
    {
        const int limitMs = limits.answerSeconds() * 1000;
        QElapsedTimer quiet;
        quiet.start();
        ServerWait shown;
        const WaitingFlag flag(*this);
        for (;;) {
            const int unsent = PQflush(conn);
            if (unsent < 0 || (unsent == 0 && (!forAnswer || !PQisBusy(conn))))
                return; // a broken connection is reported with the result
            int wait = -1;
            if (limitMs > 0) {
                wait = limitMs - int(quiet.elapsed());
                if (wait <= 0)
                    giveUp();
            }
            // Reading on the way keeps a server that is answering from stalling on a full socket.
            pollfd p{PQsocket(conn), short(POLLIN | (unsent ? POLLOUT : 0)), 0};
            const int n = ::poll(&p, 1, shown.pollSlice(wait));
            if (n < 0 && errno != EINTR)
                return;
            if (n == 0 && !shown.stillWanted(limitMs > 0 ? limitMs : -1))
                abandon();
            if (n <= 0)
                continue;
            if ((p.revents & (POLLIN | POLLERR | POLLHUP)) && !PQconsumeInput(conn))
                return;
            quiet.restart();
        }
    }
    void awaitAnswer() { awaitSocket(true); }
    void awaitSent() { awaitSocket(false); }

    [[noreturn]] void giveUp()
    {
        dropConnection();
        lostTransaction = sentInTransaction;
        const QString text = QStringLiteral("服务器 %1 秒没有应答，连接已断开，本次操作没有完成。请检查网络后重试。")
                                 .arg(limits.answerSeconds());
        owner.reportReachability({false, text, 0});
        throw ServerError(ServerError::Kind::Failed, text);
    }

    PGresult *nextResult()
    {
        awaitAnswer();
        return PQgetResult(conn);
    }

    ServerError errorFrom(const PGresult *r) const
    {
        const QString state = sqlState(r);
        QString text;
        if (r) {
            const char *primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
            const char *detail = PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL);
            text = primary ? QString::fromUtf8(primary) : QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            if (detail)
                text += QStringLiteral(" (%1)").arg(QString::fromUtf8(detail));
        }
        if (state == QLatin1String("57014"))
            text = QStringLiteral("服务器执行超过 %1 秒仍未完成，操作已取消，数据没有保存。请缩小范围或稍后重试。")
                       .arg(limits.statementSeconds);
        else if (state == QLatin1String("55P03"))
            text = QStringLiteral("要保存的记录正被其他工作站占用，等待超过 %1 秒，操作已取消，数据没有保存。请稍后重试。")
                       .arg(limits.lockSeconds);
        if (text.isEmpty())
            text = connectionMessage();
        if (text.isEmpty())
            text = QStringLiteral("服务器没有应答");
        // A statement the login has no right to make concerns that statement alone.
        if (state == QLatin1String("42501"))
            return ServerError(ServerError::Kind::Denied, QStringLiteral("服务器拒绝：本登录没有这项权限（%1）").arg(text));
        return ServerError(isRefusal(state) ? ServerError::Kind::Refused : ServerError::Kind::Failed,
                           text);
    }

    // One request and its answer; a script of several statements counts as one statement.
    // As PQexec, with the wait bounded: the last result (an error stops a script there).
    PGresult *exec(const QByteArray &sql)
    {
        ++traffic.roundTrips;
        ++traffic.statements;
        sentInTransaction = transactionOpen();
        if (!PQsendQuery(conn, sql.constData()))
            return nullptr;
        Result last;
        while (PGresult *r = nextResult())
            last.reset(r);
        return last.release();
    }

    // A command without parameters, whole scripts included; throws on any error.
    Result simple(const QString &sql)
    {
        const bool wasOpen = transactionOpen();
        Result r(exec(sql.toUtf8()));
        if (resultOk(r.get()))
            return r;
        checkConnection(wasOpen);
        throw errorFrom(r.get());
    }

    struct Command {
        enum Kind { Text, Prepare, ExecutePrepared } kind;
        QByteArray sql;   // Text, Prepare
        QByteArray name;  // Prepare, ExecutePrepared
        const Params *params = nullptr;
    };

    // Sends the commands in one go and reads the result of each; a command after a failed one
    // is not run (its result says PGRES_PIPELINE_ABORTED).
    std::vector<Result> pipeline(const std::vector<Command> &commands)
    {
        std::vector<Result> results(commands.size());
        sentInTransaction = transactionOpen();
        if (PQenterPipelineMode(conn) != 1)
            return results;
        size_t sent = 0;
        for (const Command &c : commands) {
            const int n = c.params ? c.params->count() : 0;
            const char *const *values = c.params ? c.params->values() : nullptr;
            const int *lengths = c.params ? c.params->lengths() : nullptr;
            const int *formats = c.params ? c.params->formats() : nullptr;
            int ok = 0;
            switch (c.kind) {
            case Command::Text:
                ok = PQsendQueryParams(conn, c.sql.constData(), n, nullptr, values, lengths, formats, 0);
                break;
            case Command::Prepare:
                ok = PQsendPrepare(conn, c.name.constData(), c.sql.constData(), 0, nullptr);
                break;
            case Command::ExecutePrepared:
                ok = PQsendQueryPrepared(conn, c.name.constData(), n, values, lengths, formats, 0);
                break;
            }
            if (!ok)
                break;
            ++sent;
        }
        traffic.statements += sent;
        if (PQpipelineSync(conn) != 1) {
            PQexitPipelineMode(conn);
            return results;
        }
        ++traffic.roundTrips; // the commands go out together; the sync is the one wait
        for (size_t i = 0; i < sent; ++i) {
            while (PGresult *r = nextResult()) {
                if (!results[i])
                    results[i].reset(r);
                else
                    PQclear(r);
            }
            if (PQstatus(conn) != CONNECTION_OK)
                return results;
        }
        while (PGresult *r = nextResult()) {
            const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
            PQclear(r);
            if (sync)
                break;
        }
        PQexitPipelineMode(conn);
        return results;
    }

    // Runs one statement of the dialect with its parameters, under a savepoint of its own when
    // a transaction is open. Statements with parameters are prepared once per text.
    Result run(const QString &sql, const QVariantList &paramValues)
    {
        ensureConnected();
        const bool keep = !paramValues.isEmpty() && sql.size() <= kLongestPreparedText;
        const auto cached = keep ? prepared.find(sql) : prepared.end();
        int expected = 0;
        QByteArray translated;
        if (cached != prepared.end())
            expected = cached->parameters;
        else
            translated = translateOracleSql(sql, SqlEngine::Postgres, &expected).toUtf8();
        if (expected != paramValues.size())
            throw ServerError(ServerError::Kind::Failed,
                              QStringLiteral("The statement takes %1 parameters, %2 were given")
                                  .arg(expected)
                                  .arg(paramValues.size()));
        const Params params(paramValues);
        const bool guarded = transactionOpen();
        const QByteArray savepoint(kStatementSavepoint);

        std::vector<Command> commands;
        if (guarded)
            commands.push_back({Command::Text, "SAVEPOINT " + savepoint, {}, nullptr});
        int prepareAt = -1;
        QByteArray name;
        if (keep) {
            if (cached != prepared.end()) {
                cached->lastUse = ++uses;
                name = cached->name;
            } else {
                name = "kv_p" + QByteArray::number(++serial);
                prepareAt = int(commands.size());
                commands.push_back({Command::Prepare, translated, name, nullptr});
            }
        }
        const int statementAt = int(commands.size());
        if (keep)
            commands.push_back({Command::ExecutePrepared, {}, name, &params});
        else
            commands.push_back({Command::Text, translated, {}, &params});
        if (guarded)
            commands.push_back({Command::Text, "RELEASE SAVEPOINT " + savepoint, {}, nullptr});

        std::vector<Result> results = pipeline(commands);
        checkConnection(guarded);

        const bool prepareFailed = prepareAt >= 0 && !resultOk(results[prepareAt].get());
        if (prepareAt >= 0 && !prepareFailed)
            remember(sql, name, expected);
        const PGresult *failed = prepareFailed ? results[prepareAt].get()
                                 : !resultOk(results[statementAt].get()) ? results[statementAt].get()
                                                                          : nullptr;
        if (!failed && guarded && !resultOk(results.back().get()))
            failed = results.back().get();
        if (failed) {
            const ServerError error = errorFrom(failed);
            if (guarded && PQtransactionStatus(conn) == PQTRANS_INERROR)
                simple(QStringLiteral("ROLLBACK TO SAVEPOINT %1; RELEASE SAVEPOINT %1")
                           .arg(QLatin1String(kStatementSavepoint)));
            throw error;
        }
        return std::move(results[statementAt]);
    }

    void remember(const QString &sql, const QByteArray &name, int parameters)
    {
        if (prepared.size() >= kPreparedCapacity) {
            auto oldest = prepared.begin();
            for (auto c = prepared.begin(); c != prepared.end(); ++c)
                if (c->lastUse < oldest->lastUse)
                    oldest = c;
            const QByteArray old = oldest->name;
            prepared.erase(oldest);
            Result r(exec("DEALLOCATE " + old));
        }
        prepared.insert(sql, Prepared{name, parameters, ++uses});
    }

    // What a batch of change-log statements did: the rows from the first one up to `end` ran
    // (their changed-row counts in `affected`, and whether each had to change a row in
    // `mustChange`); the row at `end`, when below the batch's end, was refused with `refusal`.
    struct Batch {
        int end = 0;
        std::vector<int> affected;
        std::vector<char> mustChange;
        std::optional<ServerError> refusal;
    };

    // Sends the statements of rows `first` up to `last` in one round trip, each under a savepoint
    // of its own, inside the open transaction. A statement that fails stops the batch (the server
    // skips everything after it): a refusal is rolled back to its savepoint and reported, so the
    // caller goes on with the next row; any other failure is thrown.
    Batch runBatch(DeltaStatements &statements, int first, int last)
    {
        ensureConnected();
        const QByteArray savepoint = QByteArray("SAVEPOINT ") + kStatementSavepoint;
        const QByteArray release = QByteArray("RELEASE SAVEPOINT ") + kStatementSavepoint;
        std::vector<std::unique_ptr<Params>> params;
        std::vector<Command> commands;
        struct Planned {
            int row = 0;
            QString sql;
            bool mustChange = false;
            int firstCommand = -1;
            int prepareAt = -1;
            int statementAt = -1;
            QByteArray name;
            int parameters = 0;
        };
        std::vector<Planned> planned;
        QHash<QString, QByteArray> preparingNow;
        for (int i = first; i < last; ++i) {
            const DeltaValues &st = statements.at(i); // valid until the next row's
            Planned p;
            p.row = i;
            p.sql = st.sql;
            p.mustChange = !st.sql.isEmpty() && st.mustChangeARow;
            if (st.sql.isEmpty()) {
                planned.push_back(p);
                continue;
            }
            params.push_back(std::make_unique<Params>(st.params));
            p.firstCommand = int(commands.size());
            commands.push_back({Command::Text, savepoint, {}, nullptr});
            if (st.sql.size() > kLongestPreparedText) {
                p.statementAt = int(commands.size());
                commands.push_back({Command::Text, translateOracleSql(st.sql, SqlEngine::Postgres).toUtf8(), {},
                                    params.back().get()});
            } else {
                const auto cached = prepared.find(st.sql);
                if (cached != prepared.end()) {
                    cached->lastUse = ++uses;
                    p.name = cached->name;
                } else if (preparingNow.contains(st.sql)) {
                    p.name = preparingNow.value(st.sql);
                } else {
                    p.name = "kv_p" + QByteArray::number(++serial);
                    preparingNow.insert(st.sql, p.name);
                    p.prepareAt = int(commands.size());
                    commands.push_back({Command::Prepare,
                                        translateOracleSql(st.sql, SqlEngine::Postgres, &p.parameters).toUtf8(),
                                        p.name, nullptr});
                }
                p.statementAt = int(commands.size());
                commands.push_back({Command::ExecutePrepared, {}, p.name, params.back().get()});
            }
            commands.push_back({Command::Text, release, {}, nullptr});
            planned.push_back(p);
        }

        std::vector<Result> results = pipeline(commands);
        checkConnection(true);

        Batch batch;
        batch.end = last;
        for (const Planned &p : planned) {
            if (p.prepareAt >= 0 && resultOk(results[p.prepareAt].get()))
                remember(p.sql, p.name, p.parameters);
        }
        for (const Planned &p : planned) {
            if (p.firstCommand < 0) {
                batch.affected.push_back(0);
                batch.mustChange.push_back(false);
                continue;
            }
            const PGresult *failed = nullptr;
            for (int c = p.firstCommand; c <= p.statementAt + 1 && !failed; ++c)
                if (!resultOk(results[c].get()))
                    failed = results[c].get();
            if (!failed) {
                const char *tuples = PQcmdTuples(results[p.statementAt].get());
                batch.affected.push_back(tuples && *tuples ? QByteArray(tuples).toInt() : 0);
                batch.mustChange.push_back(p.mustChange);
                continue;
            }
            const ServerError error = errorFrom(failed);
            if (PQtransactionStatus(conn) == PQTRANS_INERROR)
                simple(QStringLiteral("ROLLBACK TO SAVEPOINT %1; RELEASE SAVEPOINT %1")
                           .arg(QLatin1String(kStatementSavepoint)));
            if (!error.refused())
                throw error;
            batch.end = p.row;
            batch.refusal = error;
            break;
        }
        return batch;
    }

    // ---- runs of inserts by COPY

    // How a table takes inserts by COPY: through a temporary table with the table's columns and
    // types (so every value is read by its column's own input as a parameter would be), and per
    // writable field of the request (DeltaStatements::writableFields) how its column behaves.
    struct CopyTarget {
        QByteArray table;            // as the request names it
        QByteArray temporary;        // pg_temp.kv_copy_...
        QByteArray createTemporary;  // the statement that makes it when the session has none
        std::vector<QByteArray> names; // per writable field, as the insert statement names it
        std::vector<char> defaulted;   // leaving the column out is not the same as null in it
        std::vector<char> bytes;       // a bytea column: the one a byte array goes to as it is
    };

    // Null when inserts of this table must go one statement a row: a table with insert triggers or
    // rules of its own, or a foreign key on itself, could tell a set of rows from the same rows one
    // at a time (triggers on updates and deletes alone see no insert); a field its unquoted name
    // would not find is left to the statements to report.
    std::optional<CopyTarget> copyTarget(const QString &table, const QStringList &fieldNames)
    {
        if (noTempTables)
            return {};
        ensureConnected();
        QString defaulted = QStringLiteral("a.atthasdef or y.typtype = 'd'"); // a domain may bring a default
        if (PQserverVersion(conn) >= 100000)
            defaulted += QStringLiteral(" or a.attidentity <> ''");
        if (PQserverVersion(conn) >= 120000)
            defaulted += QStringLiteral(" or a.attgenerated <> ''");
        const Result r = run(QStringLiteral(
                                 "select c.oid, c.relkind = 'r' and not c.relhasrules "
                                 "and not exists (select 1 from pg_trigger t where t.tgrelid = c.oid and not t.tgisinternal "
                                 "and t.tgtype::int & 4 <> 0) "
                                 "and not exists (select 1 from pg_constraint k where k.conrelid = c.oid "
                                 "and k.contype = 'f' and k.confrelid = c.oid), "
                                 "a.attname, format_type(a.atttypid, a.atttypmod), %1, a.atttypid = 17 "
                                 "from pg_class c join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 "
                                 "and not a.attisdropped join pg_type y on y.oid = a.atttypid "
                                 "where c.oid = to_regclass(?) order by a.attnum")
                                 .arg(defaulted),
                             {table});
        const PGresult *res = r.get();
        const int rows = PQntuples(res);
        if (rows == 0 || PQgetvalue(res, 0, 1)[0] != 't')
            return {};
        QHash<QString, int> byName;
        QByteArray definition;
        for (int i = 0; i < rows; ++i) {
            const QString name = QString::fromUtf8(PQgetvalue(res, i, 2));
            byName.insert(name, i);
            if (!definition.isEmpty())
                definition += ", ";
            definition += quoteIdentifier(name).toUtf8() + ' ' + PQgetvalue(res, i, 3);
        }
        CopyTarget target;
        target.table = table.toUtf8();
        for (const QString &field : fieldNames) {
            const auto column = byName.constFind(foldedName(field));
            if (column == byName.constEnd())
                return {};
            target.names.push_back(field.toUtf8());
            target.defaulted.push_back(PQgetvalue(res, *column, 4)[0] == 't');
            target.bytes.push_back(PQgetvalue(res, *column, 5)[0] == 't');
        }
        // Named after the table's columns too: a table altered since gets a temporary table of
        // its own shape.
        target.temporary = "pg_temp.kv_copy_" + QByteArray(PQgetvalue(res, 0, 0)) + '_' +
                           QCryptographicHash::hash(definition, QCryptographicHash::Md5).toHex().left(12);
        // Emptied by every commit, so that no rows stay in the session's memory.
        target.createTemporary = "CREATE TEMP TABLE IF NOT EXISTS " + target.temporary + " (" + definition +
                                 ") ON COMMIT DELETE ROWS";
        return target;
    }

    // One chunk of a copied run, made ready to send: the statements around its COPY and its
    // data, made a slice at a time (some of it, or all, ahead of the send).
    struct CopyChunk {
        int from = 0;
        int to = 0;
        int next = 0;             // the first row not yet made into data
        std::vector<int> columns; // positions in the writable fields
        QByteArray script;
        std::deque<QByteArray> ahead; // data made before its COPY started
    };

    // The columns of a chunk are those some row of it writes: a row that leaves one of them out
    // gets null there, which is what leaving it out means for a column without a default (rows
    // that differ on a column with a default are never in one chunk).
    static CopyChunk prepareChunk(const ApplyRequest &request, const QVector<int> &writable,
                                  const CopyTarget &target, int from, int to)
    {
        CopyChunk chunk;
        chunk.from = from;
        chunk.to = to;
        chunk.next = from;
        for (int c = 0; c < int(writable.size()); ++c)
            for (int i = from; i < to; ++i)
                if (DeltaStatements::insertWrites(valueAt(request.rows[i].current, writable[c]))) {
                    chunk.columns.push_back(c);
                    break;
                }
        QByteArray names;
        for (int c : chunk.columns) {
            if (!names.isEmpty())
                names += ',';
            names += target.names[c];
        }
        const QByteArray savepoint(kCopySavepoint);
        // Rows come out of the temporary table in the order they were copied: a heap only this
        // session writes, emptied before, is read from its start.
        chunk.script = "SAVEPOINT " + savepoint + "; " + target.createTemporary + "; TRUNCATE " + target.temporary +
                       "; COPY " + target.temporary + " (" + names + ") FROM STDIN; INSERT INTO " + target.table +
                       " (" + names + ") SELECT " + names + " FROM " + target.temporary + "; RELEASE SAVEPOINT " +
                       savepoint;
        return chunk;
    }

    // Makes the chunk's next rows into COPY data, a slice's worth; false when none are left.
    static bool makeSlice(const ApplyRequest &request, const QVector<int> &writable, CopyChunk &chunk,
                          QByteArray &slice)
    {
        CopyText text{slice};
        const size_t n = chunk.columns.size();
        while (chunk.next < chunk.to && slice.size() < kCopySliceBytes) {
            const Row &values = request.rows[chunk.next].current;
            for (size_t k = 0; k < n; ++k) {
                if (k > 0)
                    slice += '\t';
                const QVariant &v = valueAt(values, writable[chunk.columns[k]]);
                if (DeltaStatements::insertWrites(v))
                    sendForm(v, int(k) + 1, text);
                else
                    text.null();
            }
            slice += '\n';
            ++chunk.next;
        }
        return chunk.next < chunk.to;
    }

    // All of a chunk's data, made while the server is busy with the chunk before it.
    static void makeAhead(const ApplyRequest &request, const QVector<int> &writable, CopyChunk &chunk)
    {
        for (bool more = true; more;) {
            QByteArray slice;
            slice.reserve(kCopySliceBytes + 4096);
            more = makeSlice(request, writable, chunk, slice);
            chunk.ahead.push_back(std::move(slice));
        }
    }

    enum class Copied { Inserted, Refused, Unavailable };

    // Sends one chunk of inserts by COPY inside the open transaction, under a savepoint of its own:
    // the temporary table is made when the session has none and emptied, the rows are copied into
    // it and inserted from it into the table in one statement. Two round trips: the COPY's start,
    // then the data and the answers; `whileWaiting` runs once all the data is sent, while the
    // server inserts the rows. Inserted: every row is in. Refused: some row was refused, and
    // nothing of the chunk remains. Unavailable: the login may make no temporary table; nothing
    // of the chunk remains. Any other failure is thrown.
    Copied copyChunk(const ApplyRequest &request, const QVector<int> &writable, CopyChunk &chunk,
                     const std::function<void()> &whileWaiting)
    {
        ensureConnected();
        traffic.roundTrips += 1;
        traffic.statements += kCopyStatements;
        sentInTransaction = transactionOpen();
        if (!PQsendQuery(conn, chunk.script.constData())) {
            checkConnection(true);
            throw errorFrom(nullptr);
        }
        const auto nextSlice = [&](QByteArray &slice) {
            if (!chunk.ahead.empty()) {
                slice = std::move(chunk.ahead.front());
                chunk.ahead.pop_front();
                return !chunk.ahead.empty() || chunk.next < chunk.to;
            }
            return makeSlice(request, writable, chunk, slice);
        };
        // The first slice is made while the server gets the COPY ready.
        QByteArray slice;
        slice.reserve(kCopySliceBytes + 4096);
        bool more = nextSlice(slice);

        Result failed;
        int failedAt = -1;
        int statement = 0;
        const auto take = [&](PGresult *r) {
            if (!resultOk(r) && !failed) {
                failed.reset(r);
                failedAt = statement;
            } else {
                PQclear(r);
            }
            ++statement;
        };
        bool copying = false;
        while (PGresult *r = nextResult()) {
            if (PQresultStatus(r) == PGRES_COPY_IN) {
                PQclear(r);
                copying = true;
                break;
            }
            take(r);
        }
        if (copying) {
            traffic.roundTrips += 1;
            for (;;) {
                if (!slice.isEmpty())
                    putCopyData(slice);
                if (!more)
                    break;
                slice.clear();
                more = nextSlice(slice);
            }
            for (;;) {
                const int ended = PQputCopyEnd(conn, nullptr);
                if (ended < 0)
                    brokenCopy();
                if (ended > 0)
                    break;
                awaitSent();
            }
            awaitSent();
            if (whileWaiting)
                whileWaiting();
            while (PGresult *r = nextResult())
                take(r);
        }
        checkConnection(true);
        if (!failed)
            return Copied::Inserted;

        const ServerError error = errorFrom(failed.get());
        // A script the server cannot read fails before the savepoint is made.
        if (failedAt > 0 && PQtransactionStatus(conn) == PQTRANS_INERROR)
            simple(QStringLiteral("ROLLBACK TO SAVEPOINT %1; RELEASE SAVEPOINT %1").arg(QLatin1String(kCopySavepoint)));
        if (failedAt == kCopyCreateStatement && sqlState(failed.get()) == QLatin1String("42501")) {
            noTempTables = true;
            return Copied::Unavailable;
        }
        if (error.refused())
            return Copied::Refused;
        throw error;
    }

    // Hands COPY data to libpq and sends it. In nonblocking mode libpq may take none of it while
    // its buffer is full: then the socket is waited for, bounded as every wait is.
    void putCopyData(const QByteArray &data)
    {
        for (;;) {
            const int put = PQputCopyData(conn, data.constData(), int(data.size()));
            if (put < 0)
                brokenCopy();
            if (put > 0)
                break;
            if (PQflush(conn) == 0)
                brokenCopy(); // nothing left to send, and still no room: out of memory
            awaitSent();
        }
        awaitSent();
    }

    // libpq cannot go on with the COPY: the connection is in no state for another request.
    [[noreturn]] void brokenCopy()
    {
        const QString reason = connectionMessage();
        dropConnection();
        lostTransaction = sentInTransaction;
        throw ServerError(ServerError::Kind::Failed,
                          QStringLiteral("与服务器的连接断开了，本次操作没有完成（%1）")
                              .arg(reason.isEmpty() ? QStringLiteral("没有应答") : reason));
    }

    // A stretch of a request's rows that goes one way: row by row, or copied in chunks.
    struct Stretch {
        int from;
        int to;
        bool copied;
    };

    // The order the rows of a request go in. Runs of consecutive inserts that COPY can carry and
    // that leave the same columns with defaults out are copied when long enough; everything else,
    // updates and deletes among it, goes row by row where it stands, so that every row takes
    // effect in the request's order. `target` is looked up when some run could be copied.
    std::vector<Stretch> planInserts(const ApplyRequest &request, const DeltaStatements &statements,
                                     std::optional<CopyTarget> &target)
    {
        const int n = int(request.rows.size());
        int longest = 0;
        for (int i = 0, run = 0; i < n; ++i) {
            run = request.rows[i].kind == UpdateKind::Insert ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        if (longest >= kLeastCopiedRun) {
            const QVector<int> &writable = statements.writableFields();
            QStringList names;
            for (int f : writable)
                names << request.fields[f].name;
            target = copyTarget(request.table, names);
        }
        if (!target)
            return {{0, n, false}};

        std::vector<Stretch> plan;
        const auto rowByRow = [&plan](int from, int to) {
            if (from >= to)
                return;
            if (!plan.empty() && !plan.back().copied && plan.back().to == from)
                plan.back().to = to;
            else
                plan.push_back({from, to, false});
        };
        int runStart = -1;
        const auto endRun = [&](int end) {
            if (runStart < 0)
                return;
            if (end - runStart >= kLeastCopiedRun)
                plan.push_back({runStart, end, true});
            else
                rowByRow(runStart, end);
            runStart = -1;
        };
        const QVector<int> &writable = statements.writableFields();
        const int w = int(writable.size());
        std::vector<char> shape(w), runShape(w); // which columns with defaults the row writes
        for (int i = 0; i < n; ++i) {
            const DeltaRow &r = request.rows[i];
            bool copyable = r.kind == UpdateKind::Insert;
            bool writesAny = false;
            for (int c = 0; c < w && copyable; ++c) {
                const QVariant &v = valueAt(r.current, writable[c]);
                const bool writes = DeltaStatements::insertWrites(v);
                writesAny = writesAny || writes;
                if (writes)
                    copyable = v.typeId() == QMetaType::QByteArray ? bool(target->bytes[c]) : hasTextForm(v);
                shape[c] = writes && target->defaulted[c];
            }
            if (!copyable || !writesAny) {
                endRun(i);
                rowByRow(i, i + 1);
                continue;
            }
            if (runStart >= 0 && shape != runShape)
                endRun(i);
            if (runStart < 0) {
                runStart = i;
                runShape = shape;
            }
        }
        endRun(n);
        return plan;
    }

    const QHash<int, Attribute> &attributesOf(Oid table)
    {
        const auto it = attributes.constFind(table);
        if (it != attributes.constEnd())
            return *it;
        QHash<int, Attribute> columns;
        const Result r = run(QStringLiteral("select attnum, attname, attnotnull from pg_attribute "
                                            "where attrelid = ? and attnum > 0"),
                             {QString::number(table)});
        for (int i = 0; i < PQntuples(r.get()); ++i)
            columns.insert(QByteArray(PQgetvalue(r.get(), i, 0)).toInt(),
                           {QString::fromUtf8(PQgetvalue(r.get(), i, 1)),
                            PQgetvalue(r.get(), i, 2)[0] == 't'});
        return *attributes.insert(table, columns);
    }

    struct TableColumn {
        QString name;
        int keyPosition; // 0 when the column is not part of the primary key
    };

    std::vector<TableColumn> tableInfo(const QString &table)
    {
        const Result r = run(QStringLiteral(
                                 "select a.attname, coalesce((select k.n from unnest(i.indkey) with ordinality "
                                 "k(attnum, n) where k.attnum = a.attnum), 0) "
                                 "from pg_attribute a left join pg_index i on i.indrelid = a.attrelid and i.indisprimary "
                                 "where a.attrelid = to_regclass(?) and a.attnum > 0 and not a.attisdropped "
                                 "order by a.attnum"),
                             {table});
        std::vector<TableColumn> columns;
        for (int i = 0; i < PQntuples(r.get()); ++i)
            columns.push_back({QString::fromUtf8(PQgetvalue(r.get(), i, 0)).toUpper(),
                               QByteArray(PQgetvalue(r.get(), i, 1)).toInt()});
        if (columns.empty())
            throw ServerError(ServerError::Kind::Failed,
                              QStringLiteral("The table %1 does not exist").arg(table));
        return columns;
    }
};

bool PgServer::connectionHasPassword(const QString &connection)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(connection.toUtf8().constData(), &error);
    PQfreemem(error);
    if (!options)
        return false;
    bool found = false;
    for (const PQconninfoOption *o = options; o->keyword; ++o)
        found = found || (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val);
    PQconninfoFree(options);
    return found;
}

PgServer::PgServer(const QString &connection, const QString &password, const QString &schema, const Limits &limits)
    : d(std::make_unique<Private>(*this))
{
    d->connection = connection;
    d->password = password;
    d->schema = schema;
    d->limits = limits;
    d->connect();
}

PgServer::~PgServer() = default;

namespace {

// The statements open() runs: those that only read.
bool readsOnly(const QString &sql)
{
    static const char *const kReading[] = {"select", "with", "values", "table", "show", "explain"};
    QString first;
    for (const QString &statement : splitSqlStatements(sql)) {
        QString s = statement;
        // Leading comments and brackets say nothing about what the statement does.
        for (;;) {
            s = s.trimmed();
            if (s.startsWith(QLatin1String("--"))) {
                const int end = int(s.indexOf(u'\n'));
                s = end < 0 ? QString() : s.mid(end + 1);
            } else if (s.startsWith(QLatin1String("/*"))) {
                const int end = int(s.indexOf(QLatin1String("*/")));
                s = end < 0 ? QString() : s.mid(end + 2);
            } else if (s.startsWith(u'(')) {
                s = s.mid(1);
            } else {
                break;
            }
        }
        int n = 0;
        while (n < s.size() && s[n].isLetter())
            ++n;
        first = s.left(n).toLower();
        break;
    }
    for (const char *word : kReading)
        if (first == QLatin1String(word))
            return true;
    return false;
}

} // namespace

ResultSet PgServer::open(const QString &sql)
{
    if (!readsOnly(sql))
        throw ServerError(ServerError::Kind::Failed,
                          QStringLiteral("The statement returns no rows to open"));
    int parameters = 0;
    translateOracleSql(sql, SqlEngine::Postgres, &parameters);
    if (parameters > 0)
        throw ServerError(ServerError::Kind::Failed,
                          QStringLiteral("A query to open cannot take parameters"));
    const Result r = d->run(sql, {});
    const PGresult *res = r.get();
    if (PQresultStatus(res) != PGRES_TUPLES_OK)
        throw ServerError(ServerError::Kind::Failed,
                          QStringLiteral("The statement returns no rows to open"));

    const int n = PQnfields(res);
    std::vector<Column> columns(n);
    for (int c = 0; c < n; ++c) {
        Column &col = columns[c];
        FieldDef &f = col.def;
        f.name = QString::fromUtf8(PQfname(res, c));
        col.type = PQftype(res, c);
        const int mod = PQfmod(res, c);
        const Oid table = PQftable(res, c);
        const int tableColumn = PQftablecol(res, c);
        bool fromTable = false;
        if (table != InvalidOid && tableColumn > 0) {
            const auto &attrs = d->attributesOf(table);
            const auto a = attrs.constFind(tableColumn);
            if (a != attrs.constEnd()) {
                fromTable = true;
                f.required = a->notNull;
                if (a->name == f.name)
                    f.name = f.name.toUpper();
            }
        }
        switch (col.type) {
        case kBool: f.type = FieldType::Boolean; break;
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid: f.type = FieldType::Integer; break;
        case kFloat4:
        case kFloat8: f.type = FieldType::Float; break;
        case kNumeric:
            if (mod >= kVarHeader) {
                const int scale = (mod - kVarHeader) & 0xffff;
                f.type = scale == 0 ? FieldType::Integer : FieldType::Decimal;
            } else {
                col.numberOfUnknownScale = true;
                f.type = FieldType::Float;
            }
            break;
        case kVarchar:
        case kBpchar:
            f.type = FieldType::String;
            f.size = mod >= kVarHeader ? mod - kVarHeader : 0;
            break;
        case kText: f.type = fromTable ? FieldType::Memo : FieldType::String; break;
        case kDate:
        case kTimestamp:
        case kTimestamptz: f.type = FieldType::DateTime; break;
        default: f.type = FieldType::String; break;
        }
    }
    const int rows = PQntuples(res);
    for (int c = 0; c < n; ++c) {
        Column &col = columns[c];
        if (!col.numberOfUnknownScale)
            continue;
        bool whole = true;
        for (int i = 0; i < rows && whole; ++i)
            whole = PQgetisnull(res, i, c) || isWholeNumberText(PQgetvalue(res, i, c));
        col.def.type = whole ? FieldType::Integer : FieldType::Float;
    }

    ResultSet result;
    result.fields.resize(n);
    for (int c = 0; c < n; ++c)
        result.fields[c] = columns[c].def;
    // The texts of a list repeat down their columns; the rows share them while libpq's copy of
    // the whole answer is still held beside them.
    std::vector<RepeatedTexts> texts(n);
    std::vector<bool> isText(n);
    for (int c = 0; c < n; ++c)
        isText[c] = columns[c].def.type == FieldType::String || columns[c].def.type == FieldType::Memo;
    result.rows.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        Row row(n);
        for (int c = 0; c < n; ++c) {
            if (isText[c] && !PQgetisnull(res, i, c))
                row[c] = texts[c].value(PQgetvalue(res, i, c), PQgetlength(res, i, c),
                                        [&] { return readValue(res, i, c, columns[c]); });
            else
                row[c] = readValue(res, i, c, columns[c]);
        }
        result.rows.push_back(std::move(row));
    }
    return result;
}

int PgServer::execute(const QString &sql, const QVariantList &params)
{
    const Result r = d->run(sql, params);
    const char *tuples = PQcmdTuples(r.get());
    return tuples && *tuples ? QByteArray(tuples).toInt() : 0;
}

ApplyOutcome PgServer::applyDelta(const ApplyRequest &request, int maxErrors, const RowRefusedFn &onRefused)
{
    ApplyOutcome out;
    DeltaStatements statements(*this, request);
    if (statements.size() == 0)
        return out;
    out.accepted.reserve(statements.size());

    ServerTransaction tx(*this);
    // Rows from..to one statement each, a batch of them per round trip; false when the apply has
    // to stop.
    const auto rowByRow = [&](int from, int to) {
        int next = from;
        while (next < to) {
            const Private::Batch batch = d->runBatch(statements, next, std::min(to, next + kRowsPerRoundTrip));
            for (int i = next; i < batch.end; ++i) {
                if (!batch.mustChange[i - next] || batch.affected[i - next] > 0)
                    out.accepted.append(i);
                else if (!countRefusal(out, i, rowConflict(request, i), maxErrors, onRefused))
                    return false;
            }
            if (!batch.refusal) {
                next = batch.end;
                continue;
            }
            if (!countRefusal(out, batch.end, refusalOfRow(request, batch.end, *batch.refusal), maxErrors, onRefused))
                return false;
            next = batch.end + 1;
        }
        return true;
    };

    std::optional<Private::CopyTarget> target;
    for (const Private::Stretch &stretch : d->planInserts(request, statements, target)) {
        bool goOn = true;
        if (!stretch.copied) {
            goOn = rowByRow(stretch.from, stretch.to);
        } else {
            // Chunks of even size, none much smaller than the others.
            const int rows = stretch.to - stretch.from;
            const int chunks = (rows + kRowsPerCopy - 1) / kRowsPerCopy;
            const int perChunk = (rows + chunks - 1) / chunks;
            const QVector<int> &writable = statements.writableFields();
            std::optional<Private::CopyChunk> following;
            for (int from = stretch.from; from < stretch.to && goOn; from += perChunk) {
                const int to = std::min(stretch.to, from + perChunk);
                if (!target) {
                    goOn = rowByRow(from, to);
                    continue;
                }
                Private::CopyChunk chunk = following ? std::move(*following)
                                                     : Private::prepareChunk(request, writable, *target, from, to);
                following.reset();
                const auto makeFollowing = [&] {
                    if (to < stretch.to) {
                        following = Private::prepareChunk(request, writable, *target, to,
                                                          std::min(stretch.to, to + perChunk));
                        Private::makeAhead(request, writable, *following);
                    }
                };
                const Private::Copied copied = d->copyChunk(request, writable, chunk, makeFollowing);
                if (copied == Private::Copied::Inserted) {
                    for (int i = from; i < to; ++i)
                        out.accepted.append(i);
                    continue;
                }
                // A refused row is found, and reported with its own reason, as the statements
                // find it; the rows around it go in as they would.
                if (copied == Private::Copied::Unavailable)
                    target.reset();
                goOn = rowByRow(from, to);
            }
        }
        if (!goOn) {
            tx.rollback();
            return out;
        }
    }
    tx.commit();
    return out;
}

void PgServer::executeScript(const QString &sql)
{
    d->ensureConnected();
    const QString translated = translateOracleSql(sql, SqlEngine::Postgres);
    if (!d->transactionOpen()) {
        d->simple(translated); // one request without a transaction of its own is one transaction
        return;
    }
    const QString savepoint = QLatin1String(kStatementSavepoint);
    try {
        d->simple(QStringLiteral("SAVEPOINT %1;\n%2\n;RELEASE SAVEPOINT %1").arg(savepoint, translated));
    } catch (const ServerError &) {
        if (d->conn && PQtransactionStatus(d->conn) == PQTRANS_INERROR)
            d->simple(QStringLiteral("ROLLBACK TO SAVEPOINT %1; RELEASE SAVEPOINT %1").arg(savepoint));
        throw;
    }
}

QStringList PgServer::primaryKey(const QString &table)
{
    std::vector<Private::TableColumn> key;
    for (const auto &c : d->tableInfo(table))
        if (c.keyPosition > 0)
            key.push_back(c);
    std::sort(key.begin(), key.end(),
              [](const auto &a, const auto &b) { return a.keyPosition < b.keyPosition; });
    QStringList names;
    for (const auto &c : key)
        names << c.name;
    return names;
}

QStringList PgServer::tableColumns(const QString &table)
{
    QStringList names;
    for (const auto &c : d->tableInfo(table))
        names << c.name;
    return names;
}

void PgServer::startTransaction()
{
    d->ensureConnected();
    if (d->transactionOpen())
        throw ServerError(ServerError::Kind::Failed,
                          QStringLiteral("A transaction is already open on the server connection"));
    d->simple(QStringLiteral("BEGIN"));
}

void PgServer::commit()
{
    if (d->lostTransaction) {
        d->lostTransaction = false; // reported now; the transaction is over
        throw ServerError(ServerError::Kind::Failed, lostTransactionText());
    }
    d->ensureConnected();
    // A transaction in error can only end in a rollback: no mark for it.
    const bool marked = PQtransactionStatus(d->conn) == PQTRANS_INTRANS && d->hasSaveMarks();
    const QString mark = marked ? QUuid::createUuid().toString(QUuid::WithoutBraces) : QString();
    const int backend = PQbackendPID(d->conn);
    Result r;
    try {
        r = d->simple(marked ? QStringLiteral("INSERT INTO kv_save_mark (save_id) VALUES ('%1'); COMMIT").arg(mark)
                             : QStringLiteral("COMMIT"));
    } catch (const ServerError &) {
        const bool answerLost = !d->conn;
        d->lostTransaction = false; // whatever became of it, it is no longer open
        if (!answerLost)
            throw;
        if (!marked)
            throw ServerError(ServerError::Kind::Failed,
                              QStringLiteral("与服务器的连接在提交时断开，无法确认本次保存是否已写入服务器"
                                             "（服务器缺少 KV_SAVE_MARK 表）。请重新查询后核对。"));
        // The answer was lost on the way: the server knows what became of the commit.
        d->unresolvedMark = mark;
        d->unresolvedBackend = backend;
        bool landed = false;
        try {
            landed = commitLanded(mark);
        } catch (const ServerError &) {
            throw ServerError::commitOutcomeUnknown(
                QStringLiteral("与服务器的连接在提交时断开，暂时无法确认本次保存是否已写入服务器。"
                               "修改仍在窗口中；连接恢复后再次保存时，会先确认上次的结果，不会重复保存。"),
                mark);
        }
        if (landed)
            return;
        throw ServerError(ServerError::Kind::Failed,
                          QStringLiteral("与服务器的连接在提交时断开。已向服务器确认：本次保存没有写入服务器，"
                                         "修改仍在窗口中，可以再次保存。"));
    }
    // A transaction in error ends in a rollback, whatever the command said.
    if (qstrcmp(PQcmdStatus(r.get()), "COMMIT") != 0)
        throw ServerError(ServerError::Kind::Failed,
                          QStringLiteral("服务器撤销了事务而没有提交，数据没有保存。"));
    if (marked && ++d->commits % kCommitsPerMarkCleanup == 0)
        d->clearOldMarks();
}

bool PgServer::rowHeldAsRead(const QString &select, const ValueRefs &params)
{
    return executeValues(select, params) > 0; // a select's count of rows, as the server reports it
}

bool PgServer::commitLanded(const QString &mark)
{
    if (mark.isEmpty())
        return ServerConnection::commitLanded(mark);
    d->ensureConnected();
    if (mark == d->unresolvedMark && d->unresolvedBackend > 0) {
        // The session that ran the commit may still be finishing it: it is ended, and waited
        // for, so that what the mark says is final.
        const Result gone = d->run(QStringLiteral("select coalesce(bool_and(pg_terminate_backend(pid, 5000)), true) "
                                                  "from pg_stat_activity where pid = %1 and usename = current_user")
                                       .arg(d->unresolvedBackend),
                                   {});
        if (PQgetvalue(gone.get(), 0, 0)[0] != 't')
            throw ServerError(ServerError::Kind::Failed,
                              QStringLiteral("提交时断开的会话还没有结束，暂时无法确认上次保存的结果。"));
        d->unresolvedBackend = 0;
    }
    const Result found = d->run(QStringLiteral("select count(*) from kv_save_mark where save_id = ?"), {mark});
    if (mark == d->unresolvedMark)
        d->unresolvedMark.clear();
    return QByteArray(PQgetvalue(found.get(), 0, 0)).toLongLong() > 0;
}

void PgServer::rollback()
{
    if (d->lostTransaction) {
        d->lostTransaction = false;
        return;
    }
    if (!d->transactionOpen())
        return;
    try {
        d->simple(QStringLiteral("ROLLBACK"));
    } catch (const ServerError &) {
        d->lostTransaction = false;
        // A connection that went has taken the transaction with it.
        if (d->conn && PQstatus(d->conn) == CONNECTION_OK)
            throw;
    }
}

bool PgServer::inTransaction() const
{
    return d->lostTransaction || d->transactionOpen();
}

void PgServer::savepoint(const QString &name)
{
    d->ensureConnected();
    d->simple(QStringLiteral("SAVEPOINT ") + quoteIdentifier(name));
}

void PgServer::releaseSavepoint(const QString &name)
{
    d->ensureConnected();
    d->simple(QStringLiteral("RELEASE SAVEPOINT ") + quoteIdentifier(name));
}

void PgServer::rollbackToSavepoint(const QString &name)
{
    d->ensureConnected();
    d->simple(QStringLiteral("ROLLBACK TO SAVEPOINT ") + quoteIdentifier(name));
}

QDateTime PgServer::serverTime()
{
    QDateTime now;
    if (d->frozenClock.isValid()) {
        now = d->frozenClock;
    } else {
        const Result r = d->run(QStringLiteral("select floor(extract(epoch from clock_timestamp()))::int8"), {});
        now = QDateTime::fromSecsSinceEpoch(QByteArray(PQgetvalue(r.get(), 0, 0)).toLongLong())
                  .toLocalTime()
                  .addSecs(d->clockOffset);
    }
    const QTime t = now.time();
    now.setTime(QTime(t.hour(), t.minute(), t.second()));
    return now;
}

void PgServer::setServerTimeOffset(qint64 seconds)
{
    d->clockOffset = seconds;
}

void PgServer::freezeServerTime(const QDateTime &at)
{
    d->frozenClock = at.isValid() ? at.toLocalTime() : QDateTime();
}

PgServer::Traffic PgServer::traffic() const
{
    return d->traffic;
}

int PgServer::backendPid() const
{
    return d->conn ? PQbackendPID(d->conn) : 0;
}

QString PgServer::description() const
{
    return d->describe();
}

} // namespace kv
