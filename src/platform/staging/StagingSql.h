#pragma once

// Reading and rewriting the desktop-database statements that the entry windows send to the
// staging store. Internal to the staging folder; the windows talk to StagingDatabase.

#include <QString>
#include <QVector>

#include "data/FieldDef.h"
#include "util/platform_export.h"

namespace kv::staging {

struct Token {
    enum Kind { Word, QuotedName, String, Number, Punct };
    Kind kind = Punct;
    QString text; // the source text of the token, quotes included
    int pos = 0;  // offset in the statement
    int end = 0;  // offset just past the token

    bool is(const char *keyword) const; // a bare word equal to `keyword`, ignoring case
    bool isPunct(char c) const { return kind == Punct && text.size() == 1 && text[0] == QLatin1Char(c); }
    bool isName() const { return kind == Word || kind == QuotedName; }
    QString name() const; // identifier without its quotes ("x", [x] and `x` give x)
};

// Splits a statement into tokens, leaving blanks and comments out. An unterminated literal,
// quoted name or comment raises kv::Error.
KV_PLATFORM_EXPORT QVector<Token> tokenize(const QString &sql);

// "name" with inner double quotes doubled.
KV_PLATFORM_EXPORT QString quoteName(const QString &name);

// What a declared column type means to the datasets.
struct TypeInfo {
    bool known = false; // false for an empty declaration (an expression column)
    FieldType type = FieldType::String;
    int size = 0;       // text width; 0 for memo, numbers and dates
    int precision = 0;  // Decimal(p,s)
    int scale = 0;
};
KV_PLATFORM_EXPORT TypeInfo classifyType(const QString &declared);

// The declaration stored for a desktop-database type. SQLite derives a column's affinity from
// the words of its declared type; "Memo" and "DateTime" would get NUMERIC affinity and turn a
// waybill number like "123456" into the integer 123456. Text-valued types whose declaration
// would not give TEXT affinity get the word TEXT appended ("Memo" -> "Memo TEXT"), which
// classifyType still reads as the original type and displayType strips again.
KV_PLATFORM_EXPORT QString storedType(const QString &declared);
KV_PLATFORM_EXPORT QString displayType(const QString &stored);

// One column or table-constraint definition inside the parentheses of a CREATE TABLE, or the
// column definition of an ALTER TABLE ... ADD, as token index ranges [first, last).
struct Definition {
    int first = 0;
    int last = 0;
    bool isConstraint = false; // PRIMARY KEY (...), UNIQUE (...), CHECK, FOREIGN KEY, CONSTRAINT
    QString column;            // column name, for column definitions
    int typeFirst = 0;         // token range of the declared type (empty when none)
    int typeLast = 0;
    bool notNull = false;
    bool hasDefault = false;
};
KV_PLATFORM_EXPORT Definition parseDefinition(const QVector<Token> &tokens, int first, int last);

// Splits the token range at commas outside parentheses.
KV_PLATFORM_EXPORT QVector<std::pair<int, int>> splitList(const QVector<Token> &tokens, int first, int last);

// Index of the parenthesis closing the one at `open`; -1 when unbalanced.
KV_PLATFORM_EXPORT int matchingParen(const QVector<Token> &tokens, int open);

// A column definition with its type mapped to the stored form; with `addDefault`, a NOT NULL
// column without a default gets '' (text and dates) or 0 (numbers), which SQLite requires of a
// column added to an existing table.
KV_PLATFORM_EXPORT QString rewriteDefinition(const QString &sql, const QVector<Token> &tokens,
                                             const Definition &def, bool addDefault);

// CREATE TABLE with every column type mapped; other statements come back unchanged.
KV_PLATFORM_EXPORT QString rewriteCreateTable(const QString &sql, const QVector<Token> &tokens);

// A select over exactly one table, without DISTINCT, joins, grouping or compound parts: the
// kind whose rows can be written back by rowid.
struct SelectShape {
    bool singleTable = false;
    QString table;          // as named in FROM, without quotes
    int afterSelect = 0;    // offset just past the SELECT keyword
};
KV_PLATFORM_EXPORT SelectShape analyseSelect(const QString &sql);

} // namespace kv::staging
