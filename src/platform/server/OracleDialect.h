#pragma once

#include <QString>
#include <QStringList>

#include "util/platform_export.h"

struct sqlite3;

namespace kv {

// The windows speak the Oracle dialect: optimizer hints, to_date, nvl, rownum. Every server engine
// we run on gets the same text through one translation, driven by a table of names per engine.
enum class SqlEngine { Sqlite, Postgres };

// Rewrites Oracle-dialect SQL text for the engine. Only code is rewritten: string literals, quoted
// identifiers and comments pass untouched.
//  - optimizer hints (/*+ ... */) are dropped on SQLite and left as plain comments (/* ... */)
//    on PostgreSQL;
//  - for PostgreSQL, to_date called with the text alone gets the stored date form as its format
//    (PostgreSQL's to_timestamp with one argument reads seconds since 1970);
//  - for PostgreSQL, "?" placeholders are numbered $1, $2, ... in the order they appear;
//  - functions and keywords the engine spells differently are renamed (for PostgreSQL to_date ->
//    to_timestamp, nvl -> coalesce; minus -> except everywhere);
//  - a "rownum = N", "rownum <= N" or "rownum < N" condition becomes 1=1 (1=0 when it can hold for
//    no row) and the select it belongs to gets "limit N";
//  - an ORDER BY term that is a site column (a plain column whose name ends in "site") gets
//    "collate pinyin": sites sort as the clerks read them (上海 after 临海), the same on every
//    engine. PostgreSQL has the collation from the server schema, SQLite from
//    registerOracleFunctions.
// Throws ServerError (Failed) for a rownum condition the engine cannot express (inside a compound
// select or a select that already has a limit).
KV_PLATFORM_EXPORT QString translateOracleSql(const QString &sql, SqlEngine engine);
// The same, also giving the number of "?" placeholders the text holds.
KV_PLATFORM_EXPORT QString translateOracleSql(const QString &sql, SqlEngine engine,
                                              int *parameterCount);

// The statements of a script separated by ";" (outside literals, quoted names and comments),
// each as written; empty statements are left out.
KV_PLATFORM_EXPORT QStringList splitSqlStatements(const QString &script);

// Oracle's to_date: reads text by a format of YYYY/RRRR, MM, DD, HH24, HH/HH12, MI, SS and
// separators, and returns the stored date form "yyyy-MM-dd hh:mm:ss". As on Oracle, any run of
// punctuation or blanks in the text matches a separator, text that ends early leaves the remaining
// time fields at zero (so a date alone reads as midnight), and empty text is null (returned as a
// null QString). Throws kv::Error when the text does not fit the format or names no real date.
KV_PLATFORM_EXPORT QString oracleToDate(const QString &text, const QString &format);

// The collation of site names in the server's ordering: Chinese by pinyin, ties by code point.
inline constexpr const char *kPinyinCollation = "pinyin";

// The format to_date uses when it is called with the text alone: the stored date form.
inline constexpr const char *kOracleDefaultDateFormat = "yyyy-mm-dd hh24:mi:ss";

// Registers the dialect's functions (to_date with one or two arguments, nvl) and the pinyin
// collation on an SQLite connection. nvl treats empty text as null, as Oracle stores no empty
// strings.
void registerOracleFunctions(sqlite3 *db);

} // namespace kv
