// Long runs of inserts reach PostgreSQL by COPY. Whatever way the rows travel, every row must
// come out as it does when each goes as a statement of its own: the same rows accepted and
// stored with the same values and defaults, the same rows refused for the same reasons, the
// same roll-back past the maximum, the same order of effect among updates and deletes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>

#include "server/PgServer.h"
#include "server/ServerTransaction.h"
#include "support/QtPrinters.h"
#include "support/TestServer.h"

using namespace kv;
using kvtest::Engine;

namespace {

QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A table whose columns have defaults, beside the module's tables.
const char *const kDefaultsTable =
    "create table KV_COPY_DEFAULTS (CODE varchar(20) not null primary key, PIECES numeric(10) default 7, "
    "NOTE varchar(10) default 'none', SEEN_AT timestamp(0) default '2000-01-02 03:04:05', "
    "WEIGHT double precision, FLAG boolean default true, DATA bytea)";

// What a request did: the outcome, every refusal with its reason, and the table afterwards.
struct Result {
    QVector<int> accepted;
    int errorCount = 0;
    bool rolledBack = false;
    QStringList refusals; // "row: reason"
    QStringList rows;     // the table, a line per row in key order
};

QString text(const QVariant &v)
{
    if (!v.isValid())
        return QStringLiteral("<null>");
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return v.toString();
}

QStringList tableRows(ServerConnection &server, const QString &table)
{
    QStringList out;
    for (const Row &r : server.open(QStringLiteral("select * from %1 order by 1").arg(table)).rows) {
        QStringList values;
        for (const QVariant &v : r)
            values << text(v);
        out << values.join(QLatin1Char('|'));
    }
    return out;
}

using Apply = std::function<ApplyOutcome(const ApplyRequest &, int, const RowRefusedFn &)>;

Result runOn(ServerConnection &server, const Apply &apply, const ApplyRequest &request, int maxErrors)
{
    Result r;
    const ApplyOutcome out = apply(request, maxErrors, [&r](int row, const ServerError &e) {
        r.refusals << QStringLiteral("%1: %2").arg(row).arg(e.message());
        return true;
    });
    r.accepted = out.accepted;
    r.errorCount = out.errorCount;
    r.rolledBack = out.rolledBack;
    r.rows = tableRows(server, request.table);
    return r;
}

// ---- requests

FieldDefs goodsFields()
{
    return {{QStringLiteral("BILL_CODE"), FieldType::String, 20},
            {QStringLiteral("SEND_DATE"), FieldType::DateTime},
            {QStringLiteral("WEIGHT"), FieldType::Float},
            {QStringLiteral("PIECE_NUMBER"), FieldType::Integer},
            {QStringLiteral("REMARK"), FieldType::String, 100},
            {QStringLiteral("BILL_CODE_SUB"), FieldType::Memo},
            {QStringLiteral("ACCEPT_ADDRESS"), FieldType::String, 100},
            {QStringLiteral("BL_RECORD_AUDITOR"), FieldType::Integer},
            {QStringLiteral("SAVE_DATE"), FieldType::DateTime},
            {QStringLiteral("REGISTER_DATE"), FieldType::DateTime},
            {QStringLiteral("FIRST_SCAN"), FieldType::DateTime}}; // not a column: never written
}

// Texts COPY has to carry through escapes, and texts that are no value.
const QString kTexts[] = {QStringLiteral("plain"),
                          QStringLiteral("tab\there"),
                          QStringLiteral("line\nbreak"),
                          QStringLiteral("cr\rbefore"),
                          QStringLiteral("back\\slash \\N \\. end\\"),
                          u("上海分拨中心"),
                          u("件😀箱"),
                          QString(),
                          QStringLiteral("  padded  "),
                          u("mixed\t\\\n末尾\r"),
                          QString::fromUtf8("up to\0 here", 11)}; // a parameter's text ends at NUL
constexpr int kTextCount = int(std::size(kTexts));
const double kWeights[] = {12345.67, 0.1 + 0.2, 1.0 / 3, -2.5e-8, 1e21, 45.5};

Row goodsRow(int i)
{
    QVariant saveDate;
    if (i % 4 == 0)
        saveDate = QDate(2024, 3, 1 + i % 28);
    else if (i % 4 == 2)
        saveDate = at("2024-03-02 11:22:33").addSecs(i);
    QVariant pieces;
    if (i % 3 == 0)
        pieces = qlonglong(i) * 1000;
    else if (i % 3 == 1)
        pieces = uint(i);
    return {QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0')),
            at("2024-03-01 10:00:00").addSecs(i * 37),
            i % 7 == 6 ? QVariant() : QVariant(kWeights[i % 6]),
            pieces,
            kTexts[i % kTextCount],
            kTexts[(i + 3) % kTextCount].repeated(1 + i % 3),
            kTexts[(i + 5) % kTextCount],
            i % 2 == 0,
            saveDate,
            QDateTime(QDate(2024, 6, 30), QTime(23, 0), Qt::UTC).addSecs(i),
            at("2024-03-01 09:00:00")};
}

ApplyRequest manyTypes()
{
    ApplyRequest request;
    request.table = QStringLiteral("TAB_BIG_GOODS");
    request.fields = goodsFields();
    for (int i = 0; i < 3000; ++i)
        request.rows.append({UpdateKind::Insert, {}, goodsRow(i)});
    return request;
}

// 300 inserts of which five cannot be taken: a key already stored, a text too long, no sending
// date, too many pieces, a key an earlier row of the request took.
ApplyRequest withRefusals()
{
    ApplyRequest request;
    request.table = QStringLiteral("TAB_BIG_GOODS");
    request.fields = goodsFields();
    for (int i = 0; i < 300; ++i) {
        Row r = goodsRow(i);
        r[0] = QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0'));
        if (i == 100)
            r[0] = QStringLiteral("STORED");
        if (i == 150)
            r[4] = QString(101, u'x');
        if (i == 200)
            r[1] = QVariant();
        if (i == 220)
            r[3] = qlonglong(100000000000);
        if (i == 280)
            r[0] = QStringLiteral("R0010");
        request.rows.append({UpdateKind::Insert, {}, r});
    }
    return request;
}

// Runs of inserts with updates and deletes between them that depend on what came before.
ApplyRequest mixed()
{
    ApplyRequest request;
    request.table = QStringLiteral("TAB_BIG_GOODS");
    request.fields = {{QStringLiteral("BILL_CODE"), FieldType::String, 20},
                      {QStringLiteral("SEND_DATE"), FieldType::DateTime},
                      {QStringLiteral("WEIGHT"), FieldType::Float}};
    const auto row = [](const QString &bill, double weight) {
        return Row{bill, at("2024-03-01 10:00:00"), weight};
    };
    const auto insert = [&](const QString &bill, double weight) {
        request.rows.append({UpdateKind::Insert, {}, row(bill, weight)});
    };
    const auto modify = [&](const QString &bill, double from, double to) {
        request.rows.append({UpdateKind::Modify, row(bill, from), row(bill, to)});
    };
    const auto remove = [&](const QString &bill, double weight) {
        request.rows.append({UpdateKind::Delete, row(bill, weight), {}});
    };
    for (int i = 0; i < 100; ++i)                       // 0..99
        insert(QStringLiteral("A%1").arg(i, 3, 10, QLatin1Char('0')), i);
    modify(QStringLiteral("A050"), 50, 500);             // 100: inserted just before
    remove(QStringLiteral("A060"), 60);                  // 101: likewise
    insert(QStringLiteral("A050"), 5);                   // 102: still there: refused
    modify(QStringLiteral("B090"), 90, 900);             // 103: inserted only later: refused
    remove(QStringLiteral("STORED"), 1);                 // 104: stored before the request
    for (int i = 0; i < 100; ++i)                       // 105..204
        insert(QStringLiteral("B%1").arg(i, 3, 10, QLatin1Char('0')), i);
    insert(QStringLiteral("A060"), 61);                  // 205: its key was freed by 101
    for (int i = 0; i < 80; ++i)                        // 206..285, STORED again among them
        insert(i == 40 ? QStringLiteral("STORED") : QStringLiteral("D%1").arg(i, 3, 10, QLatin1Char('0')), i);
    return request;
}

// Columns with defaults left out in some rows and given in others, an empty text (a null that
// leaves no default), byte arrays.
ApplyRequest defaults()
{
    ApplyRequest request;
    request.table = QStringLiteral("KV_COPY_DEFAULTS");
    request.fields = {{QStringLiteral("CODE"), FieldType::String, 20},
                      {QStringLiteral("PIECES"), FieldType::Integer},
                      {QStringLiteral("NOTE"), FieldType::String, 10},
                      {QStringLiteral("SEEN_AT"), FieldType::DateTime},
                      {QStringLiteral("WEIGHT"), FieldType::Float},
                      {QStringLiteral("FLAG"), FieldType::Boolean},
                      {QStringLiteral("DATA"), FieldType::Memo}};
    for (int i = 0; i < 400; ++i) {
        // 0..99 give every value, 100..199 leave the defaults, 200..299 differ row by row in
        // what they leave, 300..399 give an empty note.
        const bool leaveDefaults = (i >= 100 && i < 200) || (i >= 200 && i < 300 && i % 2 == 0);
        const QVariant none;
        Row r{QStringLiteral("K%1").arg(i, 3, 10, QLatin1Char('0')),
              leaveDefaults ? none : QVariant(i),
              leaveDefaults ? none : QVariant(i >= 300 ? QString() : QStringLiteral("n\t%1").arg(i)),
              leaveDefaults ? none : QVariant(at("2024-05-06 07:08:09").addDays(i)),
              i % 5 == 0 ? none : QVariant(i / 8.0), // no default: left out or not in the same chunk
              leaveDefaults ? none : QVariant(i % 3 == 0),
              i % 4 == 0 ? none : QVariant(QByteArray("\x00\\\t\n\xff", 5) + QByteArray::number(i))};
        request.rows.append({UpdateKind::Insert, {}, r});
    }
    return request;
}

struct CopyInserts : ::testing::Test {
    std::unique_ptr<kvtest::TestServer> copied;    // PgServer's own apply
    std::unique_ptr<kvtest::TestServer> reference; // one statement per row, through execute()

    void SetUp() override
    {
        KV_REQUIRE_ENGINE(Engine::Postgres);
        copied = std::make_unique<kvtest::TestServer>(Engine::Postgres);
        reference = std::make_unique<kvtest::TestServer>(Engine::Postgres);
        for (kvtest::TestServer *t : {copied.get(), reference.get()}) {
            t->installSchema();
            t->connection().execute(QLatin1String(kDefaultsTable));
        }
    }
    void TearDown() override
    {
        copied.reset();
        reference.reset();
    }
    PgServer &pg() { return dynamic_cast<PgServer &>(copied->connection()); }
};

} // namespace

TEST_F(CopyInserts, EveryRowComesOutAsItDoesOneStatementARow)
{
    struct Case {
        const char *what;
        ApplyRequest request;
        int maxErrors;
        QVector<int> refused;
        // At most (0: not bounded) this many round trips and statements for the whole apply. A
        // row sent alone costs three statements (its own, and its savepoint's two); rows copied
        // share a handful.
        quint64 roundTrips;
        quint64 statements;
    } cases[] = {
        {"values of every type, all accepted", manyTypes(), -1, {}, 12, 40},
        {"refused rows among accepted ones", withRefusals(), -1, {100, 150, 200, 220, 280}, 0, 0},
        {"more refusals than allowed", withRefusals(), 4, {100, 150, 200, 220, 280}, 0, 0},
        {"updates and deletes between runs of inserts", mixed(), -1, {102, 103}, 0, 60},
        // Rows 200..299 differ row by row in the defaults they leave, and go alone.
        {"defaults of columns left out", defaults(), -1, {}, 0, 3 * 100 + 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (kvtest::TestServer *t : {copied.get(), reference.get()}) {
            t->connection().execute(QStringLiteral("truncate TAB_BIG_GOODS, KV_COPY_DEFAULTS"));
            t->connection().execute(QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT) "
                                                   "values ('STORED', '2024-01-01 00:00:00', 1)"));
        }
        const PgServer::Traffic before = pg().traffic();
        ServerConnection &own = copied->connection();
        const Result got = runOn(own, [&own](const ApplyRequest &r, int m, const RowRefusedFn &f) {
            return own.applyDelta(r, m, f);
        }, c.request, c.maxErrors);
        const quint64 roundTrips = pg().traffic().roundTrips - before.roundTrips;
        const quint64 statements = pg().traffic().statements - before.statements;
        ServerConnection &ref = reference->connection();
        const Result expected = runOn(ref, [&ref](const ApplyRequest &r, int m, const RowRefusedFn &f) {
            return ref.ServerConnection::applyDelta(r, m, f);
        }, c.request, c.maxErrors);

        EXPECT_EQ(got.accepted, expected.accepted);
        EXPECT_EQ(got.errorCount, expected.errorCount);
        EXPECT_EQ(got.rolledBack, expected.rolledBack);
        EXPECT_EQ(got.refusals, expected.refusals);
        EXPECT_EQ(got.rows, expected.rows);
        EXPECT_FALSE(own.inTransaction());

        // And what that is, said outright.
        QVector<int> refused;
        for (const QString &r : got.refusals)
            refused << r.section(QLatin1Char(':'), 0, 0).toInt();
        EXPECT_EQ(refused, c.refused);
        if (c.maxErrors >= 0 && c.refused.size() > c.maxErrors) {
            EXPECT_TRUE(got.rolledBack);
            EXPECT_TRUE(got.accepted.isEmpty());
            EXPECT_EQ(got.rows.size(), 1); // what was stored before
        } else {
            EXPECT_EQ(got.accepted.size(), c.request.rows.size() - c.refused.size());
        }
        if (c.roundTrips > 0) {
            EXPECT_LE(roundTrips, c.roundTrips);
        }
        if (c.statements > 0) {
            EXPECT_LE(statements, c.statements);
        }
    }
}

TEST_F(CopyInserts, CopiedValuesReadBackExactlyAsSent)
{
    ServerConnection &server = copied->connection();
    const ApplyRequest request = manyTypes();
    ASSERT_EQ(server.applyDelta(request, -1, {}).accepted.size(), request.rows.size());

    const ResultSet rs = server.open(QStringLiteral(
        "select BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, REMARK, BILL_CODE_SUB, ACCEPT_ADDRESS, "
        "BL_RECORD_AUDITOR, SAVE_DATE, REGISTER_DATE from TAB_BIG_GOODS order by BILL_CODE"));
    ASSERT_EQ(rs.rows.size(), request.rows.size());
    const auto asStored = [](const QVariant &sent) -> QVariant {
        if (!sent.isValid())
            return {};
        switch (sent.typeId()) {
        case QMetaType::QString: {
            const QString s = sent.toString();
            const QString upToNul = s.left(s.indexOf(QChar(0)));
            return upToNul.trimmed().isEmpty() ? QVariant() : QVariant(upToNul); // no empty text
        }
        case QMetaType::Bool:
        case QMetaType::UInt:
            return sent.toLongLong();
        case QMetaType::QDate:
            return QDateTime(sent.toDate(), QTime(0, 0));
        case QMetaType::QDateTime:
            return sent.toDateTime().toLocalTime();
        default:
            return sent;
        }
    };
    for (int i = 0; i < rs.rows.size(); ++i) {
        const Row &sent = request.rows[i].current;
        for (int c = 0; c < 10; ++c)
            ASSERT_EQ(rs.rows[i][c], asStored(sent[c]))
                << "row " << i << ", " << rs.fields[c].name.toStdString() << ": " << text(rs.rows[i][c]).toStdString()
                << " for " << text(sent[c]).toStdString();
    }
    // Compared on the server too: the awkward values are stored as they are, not rounded or
    // unescaped on the way.
    qlonglong awkward = 0;
    for (const DeltaRow &r : request.rows)
        awkward += r.current[2] == QVariant(12345.67) || r.current[2] == QVariant(0.1 + 0.2) || r.current[4] == kTexts[4]
                   || r.current[4].toString().contains(u'\t');
    ASSERT_GT(awkward, 0);
    const ResultSet exact = server.open(QStringLiteral(
        "select count(*) from TAB_BIG_GOODS where WEIGHT = 12345.67 or WEIGHT = 0.30000000000000004 "
        "or REMARK = E'back\\\\slash \\\\N \\\\. end\\\\' or REMARK like E'%\\t%'"));
    EXPECT_EQ(exact.rows[0][0].toLongLong(), awkward);

    // A column left out takes its default, an empty text does not; a byte array is stored as it
    // is.
    ServerConnection &ref = reference->connection();
    const ApplyRequest d = defaults();
    ASSERT_EQ(server.applyDelta(d, -1, {}).accepted.size(), d.rows.size());
    ASSERT_EQ(ref.ServerConnection::applyDelta(d, -1, {}).accepted.size(), d.rows.size());
    EXPECT_EQ(tableRows(server, QStringLiteral("KV_COPY_DEFAULTS")), tableRows(ref, QStringLiteral("KV_COPY_DEFAULTS")));
    const ResultSet stored = server.open(QStringLiteral(
        "select CODE, PIECES, NOTE, SEEN_AT, FLAG, encode(DATA, 'hex') as DATA from KV_COPY_DEFAULTS "
        "where CODE in ('K001', 'K004', 'K150', 'K301') order by CODE"));
    const auto day = [](int i) { return text(at("2024-05-06 07:08:09").addDays(i)); };
    const QStringList expected[] = {
        {"K001", "1", "n\t1", day(1), "false", "005c090aff31"},
        {"K004", "4", "n\t4", day(4), "false", "<null>"},
        {"K150", "7", "none", "2000-01-02 03:04:05", "true", "005c090aff313530"},
        {"K301", "301", "<null>", day(301), "false", "005c090aff333031"},
    };
    ASSERT_EQ(stored.rows.size(), 4);
    for (int r = 0; r < 4; ++r) {
        QStringList values;
        for (const QVariant &v : stored.rows[r])
            values << (v.typeId() == QMetaType::Bool ? QString::fromLatin1(v.toBool() ? "true" : "false") : text(v));
        EXPECT_EQ(values, expected[r]);
    }
}

TEST_F(CopyInserts, ATemporaryTableLostWithARolledBackTransactionIsMadeAgain)
{
    ServerConnection &server = copied->connection();
    ApplyRequest request = withRefusals();
    request.rows.remove(100, 200); // leaves rows 0..99, all of which go in
    {
        ServerTransaction outer(server);
        ASSERT_EQ(server.applyDelta(request, -1, {}).accepted.size(), 100);
        outer.rollback(); // takes the temporary table made inside it along
    }
    EXPECT_EQ(tableRows(server, QStringLiteral("TAB_BIG_GOODS")).size(), 0);
    const ApplyOutcome again = server.applyDelta(request, -1, {});
    EXPECT_EQ(again.accepted.size(), 100);
    EXPECT_EQ(tableRows(*copied->openAnother(), QStringLiteral("TAB_BIG_GOODS")).size(), 100);
}

// A table whose inserts fire a trigger of its own keeps one statement a row: the trigger may
// tell a set of rows from the same rows one at a time, so the copy's set is never used there.
TEST_F(CopyInserts, ATableWithARowTriggerOnInsertGetsOneStatementARow)
{
    ServerConnection &own = copied->connection();
    own.executeScript(QStringLiteral(
        "create table KV_COPY_SEEN (CODE varchar(20), QUERY text);"
        "create table KV_COPY_TRIGGERED (CODE varchar(20) not null primary key, WEIGHT double precision);"
        "create function kv_copy_seen() returns trigger language plpgsql as $$ begin "
        "insert into KV_COPY_SEEN values (new.CODE, current_query()); return new; end $$;"
        "create trigger kv_copy_seen before insert on KV_COPY_TRIGGERED for each row execute function kv_copy_seen()"));
    ApplyRequest request;
    request.table = QStringLiteral("KV_COPY_TRIGGERED");
    request.fields = {{QStringLiteral("CODE"), FieldType::String, 20}, {QStringLiteral("WEIGHT"), FieldType::Float}};
    for (int i = 0; i < 200; ++i)
        request.rows.append({UpdateKind::Insert, {}, {QStringLiteral("T%1").arg(i, 3, 10, QLatin1Char('0')), i / 4.0}});
    const PgServer::Traffic before = pg().traffic();
    const ApplyOutcome out = own.applyDelta(request, -1, {});
    EXPECT_EQ(out.accepted.size(), 200);
    EXPECT_GE(pg().traffic().statements - before.statements, 200u) << "a statement for every row";
    const ResultSet seen = own.open(QStringLiteral("select count(*), count(distinct QUERY), max(QUERY) from KV_COPY_SEEN"));
    ASSERT_EQ(seen.rows.size(), 1);
    EXPECT_EQ(seen.rows[0][0].toLongLong(), 200);
    EXPECT_FALSE(seen.rows[0][2].toString().contains(QStringLiteral("select"), Qt::CaseInsensitive))
        << "each row came by an insert of its own: " << seen.rows[0][2].toString().toStdString();
}
