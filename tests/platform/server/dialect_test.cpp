/*
 * Table-driven checks of the Oracle-to-engine SQL translation and its helpers. Each translation
 * case pairs Oracle text with the exact text expected for SQLite or PostgreSQL, so whitespace,
 * case and comments must match to the character. Further tests cover rownum conditions that cannot
 * become a limit and must throw, oracleToDate parsing and refusals, mapping declared column types
 * to field types and widths, the placeholder count written through the optional out-parameter, and
 * splitting a script into statements.
 */
#include <gtest/gtest.h>

#include "server/OracleDialect.h"
#include "server/SqliteServer.h"

using namespace kv;

namespace {

// One translation case: what is the message streamed on failure so a broken row can be named,
// engine picks the target dialect, and oracle and expected are UTF-8 text compared exactly.
struct TranslationCase {
    const char *what;
    SqlEngine engine;
    const char *oracle;
    const char *expected;
};

// Rownum cases trace the rule: "rownum = 1" or "rownum <= 3" becomes "1=1" with "limit N" placed
// at the end of that select, after its order by. A value no first row can meet, such as "rownum =
// 2" or "rownum < 1", becomes "1=0". Literals, quoted identifiers, comments and dotted names like
// t.rownum are left as written.
const TranslationCase kTranslations[] = {
    {"hint dropped", SqlEngine::Sqlite, "select /*+index(a,TAB_I)*/a.* from T a",
     "select  a.* from T a"},
    {"plain comment kept", SqlEngine::Sqlite, "select /* rownum=1 */ x from T",
     "select /* rownum=1 */ x from T"},
    {"literal with apostrophe and rownum kept", SqlEngine::Sqlite,
     "select 'O''Neil rownum=1 nvl(' from T", "select 'O''Neil rownum=1 nvl(' from T"},
    {"quoted identifier kept", SqlEngine::Sqlite, "select \"rownum\" from T",
     "select \"rownum\" from T"},
    {"line comment after the condition", SqlEngine::Sqlite,
     "select x from T where rownum = 1 -- the first\n",
     "select x from T where 1=1 limit 1 -- the first\n"},
    {"scalar sub-select limited to its first row", SqlEngine::Sqlite,
     "select a.x, (select b.m from B b where b.k = a.k and rownum=1) as m from A a where 1=1",
     "select a.x, (select b.m from B b where b.k = a.k and 1=1 limit 1) as m from A a where 1=1"},
    {"condition inside brackets limits the select around it", SqlEngine::Sqlite,
     "select x from T where (y = 2 and rownum <= 3) order by x",
     "select x from T where (y = 2 and 1=1) order by x limit 3"},
    {"a later rownum than the first can never match", SqlEngine::Sqlite,
     "select x from T where rownum = 2", "select x from T where 1=0"},
    {"rownum below one matches nothing", SqlEngine::Sqlite, "select x from T where rownum < 1",
     "select x from T where 1=0"},
    {"column of the same name is not rownum", SqlEngine::Sqlite,
     "select x from T t where t.rownum = 1", "select x from T t where t.rownum = 1"},
    {"each statement of a script limited on its own", SqlEngine::Sqlite,
     "select x from T where rownum=1; select y from U",
     "select x from T where 1=1 limit 1; select y from U"},
    {"minus spelled the engine's way", SqlEngine::Sqlite, "select x from T minus select x from U",
     "select x from T except select x from U"},
    {"dialect functions keep their names where they are registered", SqlEngine::Sqlite,
     "select nvl(a, 0), to_date('2024-03-01','yyyy-mm-dd') from T",
     "select nvl(a, 0), to_date('2024-03-01','yyyy-mm-dd') from T"},
    {"functions renamed for PostgreSQL, never inside literals or after a dot", SqlEngine::Postgres,
     "select NVL(a.x, 0), to_date('nvl(x)','yyyy-mm-dd'), t.nvl from T t where rownum=1",
     "select coalesce(a.x, 0), to_timestamp('nvl(x)','yyyy-mm-dd'), t.nvl from T t where 1=1 limit 1"},
    {"hint left as a plain comment for PostgreSQL", SqlEngine::Postgres,
     "select /*+index(a,TAB_I)*/a.* from T a /* kept */", "select /* index(a,TAB_I)*/a.* from T a /* kept */"},
    {"scalar sub-select limited to its first row on PostgreSQL", SqlEngine::Postgres,
     "select (select b.m from B b where rownum=1) as m from A a",
     "select (select b.m from B b where 1=1 limit 1) as m from A a"},
    {"placeholders numbered for PostgreSQL, never inside literals or comments", SqlEngine::Postgres,
     "update T set a = ?, b = '?' where c = ? -- ?\n", "update T set a = $1, b = '?' where c = $2 -- ?\n"},
    {"placeholders kept for SQLite", SqlEngine::Sqlite, "update T set a = ? where c = ?",
     "update T set a = ? where c = ?"},
    {"to_date with the text alone reads the stored date form on PostgreSQL", SqlEngine::Postgres,
     "select to_date(x), to_date(f(a, b)), to_date(y, 'yyyy') from T",
     "select to_timestamp(x, 'yyyy-mm-dd hh24:mi:ss'), to_timestamp(f(a, b), 'yyyy-mm-dd hh24:mi:ss'), "
     "to_timestamp(y, 'yyyy') from T"},
    {"literals holding a mask or a to_date call stay as written around a one-argument to_date",
     SqlEngine::Postgres,
     "select 'to_date(''x'') yyyy-mm-dd hh24:mi:ss', to_date('2024-03-01'), 'yyyy-mm-dd hh24:mi:ss' from T",
     "select 'to_date(''x'') yyyy-mm-dd hh24:mi:ss', to_timestamp('2024-03-01', 'yyyy-mm-dd hh24:mi:ss'), "
     "'yyyy-mm-dd hh24:mi:ss' from T"},
    {"a bracket left open: the limit goes where the select's text ends, nothing repeated", SqlEngine::Postgres,
     "select x from T where rownum <= 1 and (nvl(a, 'b')",
     "select x from T where 1=1 and ( limit 1coalesce(a, 'b')"},
    {"site columns of an ORDER BY sort by pinyin, other terms as they are", SqlEngine::Sqlite,
     "select a.send_site, count(*) from T a group by a.send_site order by a.send_site ",
     "select a.send_site, count(*) from T a group by a.send_site order by a.send_site collate pinyin "},
    {"pinyin before asc/desc and nulls, after a qualified or plain name; dates and codes untouched",
     SqlEngine::Postgres,
     "select * from T b order by b.send_site desc,b.BILL_CODE, DISPATCH_SITE nulls last, SEND_DATE",
     "select * from T b order by b.send_site collate pinyin desc,b.BILL_CODE, DISPATCH_SITE collate pinyin nulls "
     "last, SEND_DATE"},
    {"an expression, a site in a literal or a where clause is not a site column of the order", SqlEngine::Sqlite,
     "select * from T where send_site = 'x order by site' order by nvl(send_site, 'a'), 'site'",
     "select * from T where send_site = 'x order by site' order by nvl(send_site, 'a'), 'site'"},
    {"each select's own order: a sub-select's, and the collation before a limit", SqlEngine::Sqlite,
     "select * from (select * from T order by send_site) where rownum <= 5 order by dispatch_site",
     "select * from (select * from T order by send_site collate pinyin) where 1=1 order by dispatch_site "
     "collate pinyin limit 5"},
};

} // namespace

// The loop keeps running after a mismatch, so one run reports every failing row by its
// description.
TEST(OracleDialect, TranslatesOnlyTheCodeOfTheStatement)
{
    for (const TranslationCase &c : kTranslations)
        EXPECT_EQ(translateOracleSql(QString::fromUtf8(c.oracle), c.engine), QString::fromUtf8(c.expected))
            << c.what;
}

// Each statement has a rownum condition but no single limit can express it: a union, a select that
// already has a limit, or an update.
TEST(OracleDialect, RownumThatALimitCannotExpressIsRejected)
{
    for (const char *sql : {"select x from T where rownum = 1 union select y from U",
                            "select x from T where rownum = 1 limit 5", "update T set x = 1 where rownum = 1"}) {
        // If translation returns instead of throwing, ADD_FAILURE records the statement and the
        // loop goes on to the next one. An exception of another type escapes the catch, and gtest
        // reports it as an error.
        try {
            translateOracleSql(QString::fromUtf8(sql), SqlEngine::Sqlite);
            ADD_FAILURE() << "accepted: " << sql;
        } catch (const ServerError &e) {
            EXPECT_EQ(e.kind(), ServerError::Kind::Failed) << sql;
        }
    }
}

// oracleToDate returns the text as "yyyy-mm-dd hh24:mi:ss", and the cases fix its rules. Day
// fields may be unpadded, outer blanks are trimmed, and missing time parts become zero. A slash
// separator is accepted under the full format. The 12-hour "hh" turns 12:30 into 00:30.
TEST(OracleDialect, ToDateReadsTheTextByTheFormat)
{
    // The same default format is used by every case that is not given an explicit mask.
    const QString full = QString::fromLatin1(kOracleDefaultDateFormat);
    struct Case {
        const char *text;
        QString format;
        const char *expected; // nullptr: refused
    } cases[] = {
        {"2024-03-01 23:59:59", full, "2024-03-01 23:59:59"},
        {"2024-3-1 7:05:09", full, "2024-03-01 07:05:09"},
        {"  2024-03-01  ", full, "2024-03-01 00:00:00"},
        {"2024-03-01 10", full, "2024-03-01 10:00:00"},
        {"2024/03/01 10:00:00", full, "2024-03-01 10:00:00"},
        {"2024-03-01", QStringLiteral("yyyy-mm-dd"), "2024-03-01 00:00:00"},
        {"01.03.2024", QStringLiteral("DD.MM.YYYY"), "2024-03-01 00:00:00"},
        {"20240301", QStringLiteral("yyyymmdd"), "2024-03-01 00:00:00"},
        {"2024-03-01 12:30:00", QStringLiteral("yyyy-mm-dd hh:mi:ss"), "2024-03-01 00:30:00"},
        {"2024-02-29", full, "2024-02-29 00:00:00"},
        {"2023-02-29", full, nullptr},
        {"2024-13-01", full, nullptr},
        {"2024-03-01 24:00:00", full, nullptr},
        {"2024-03-01 10:60:00", full, nullptr},
        {"2024-03", full, nullptr},
        {"2024-03-01 10:00:00 x", full, nullptr},
        {"today", full, nullptr},
        {"2024-03-01", QStringLiteral("hh24:mi"), nullptr},
        {"2024-03-01", QStringLiteral("yyyy-mon-dd"), nullptr},
    };
    // A case with an expected string must parse to exactly that text, and a null one must throw
    // Error. The format is streamed too, since several refusals depend on the mask rather than the
    // text.
    for (const Case &c : cases) {
        const QString text = QString::fromLatin1(c.text);
        if (c.expected) {
            EXPECT_EQ(oracleToDate(text, c.format), QString::fromLatin1(c.expected)) << c.text;
        } else {
            EXPECT_THROW(oracleToDate(text, c.format), Error) << c.text << " / " << c.format.toStdString();
        }
    }
    // Empty or all-blank text gives a null QString rather than a throw, so an empty value reads as
    // no date.
    EXPECT_TRUE(oracleToDate(QString(), full).isNull());
    EXPECT_TRUE(oracleToDate(QStringLiteral(" "), full).isNull());
}

// declaredFieldType maps a declared SQL type to a field type and width. A width is kept only for
// string types, so "varchar2(20 byte)" gives 20. NUMBER with no scale or scale 0 is Integer, a
// nonzero scale is Decimal, and a bare NUMBER is Float.
TEST(OracleDialect, DeclaredTypesGiveFieldTypesAndWidths)
{
    struct Case {
        const char *declared;
        FieldType type;
        int size;
    } cases[] = {
        {"VARCHAR2(30)", FieldType::String, 30},
        {"varchar2(20 byte)", FieldType::String, 20},
        {"VARCHAR(100)", FieldType::String, 100},
        {"CHAR(1)", FieldType::String, 1},
        {"DATE", FieldType::DateTime, 0},
        {"TIMESTAMP(6)", FieldType::DateTime, 0},
        {"DATETIME", FieldType::DateTime, 0},
        {"INTEGER", FieldType::Integer, 0},
        {"NUMBER(10)", FieldType::Integer, 0},
        {"NUMBER(1,0)", FieldType::Integer, 0},
        {"NUMBER(10,2)", FieldType::Decimal, 0},
        {"DECIMAL(12, 3)", FieldType::Decimal, 0},
        {"NUMBER", FieldType::Float, 0},
        {"FLOAT", FieldType::Float, 0},
        {"DOUBLE PRECISION", FieldType::Float, 0},
        {"TEXT", FieldType::Memo, 0},
        {"CLOB", FieldType::Memo, 0},
        {"BOOLEAN", FieldType::Boolean, 0},
    };
    // Each declared type is read through QString::fromLatin1, and the type and size are compared
    // for every case.
    for (const Case &c : cases) {
        const auto t = declaredFieldType(QString::fromLatin1(c.declared));
        // ASSERT stops the test here because the next lines dereference the optional.
        ASSERT_TRUE(t.has_value()) << c.declared;
        EXPECT_EQ(t->type, c.type) << c.declared;
        EXPECT_EQ(t->size, c.size) << c.declared;
    }
    // Empty text and a type with no mapping, such as BLOB, both give an empty optional.
    EXPECT_FALSE(declaredFieldType(QString()).has_value());
    EXPECT_FALSE(declaredFieldType(QStringLiteral("BLOB")).has_value());
}

// Only placeholders in code are counted. In the insert, one "?" sits in a literal and one in a
// comment, so the count is 2.
TEST(OracleDialect, ParametersAreCountedAndScriptsSplitOutsideLiterals)
{
    // Starting from -1 shows that the call writes the count, and the second call shows it is reset
    // to 0 rather than left at 2.
    int count = -1;
    translateOracleSql(QStringLiteral("insert into T values (?, '?', ?) /* ? */"), SqlEngine::Sqlite, &count);
    EXPECT_EQ(count, 2);
    translateOracleSql(QStringLiteral("select 1 from T"), SqlEngine::Postgres, &count);
    EXPECT_EQ(count, 0);
    // Semicolons inside single or double quotes and inside comments do not split. The comment-only
    // piece and the empty one from ";;" are dropped, while the leading line comment stays with the
    // statement it precedes.
    EXPECT_EQ(splitSqlStatements(QStringLiteral("-- a script\ncreate table A (x); insert into A values ('a;b');\n"
                                                "/* ; */ ;; insert into A values (\"x;\")")),
              (QStringList{"-- a script\ncreate table A (x)", "insert into A values ('a;b')",
                           "insert into A values (\"x;\")"}));
}
