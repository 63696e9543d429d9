/*
 * A small SQL toolkit for the staging store. tokenize splits a statement into words, quoted names,
 * strings, numbers and punctuation, each token keeping its offsets in the source text.
 * classifyType maps a declared column type, in desktop-database or SQLite spelling, to a FieldType
 * with size, precision and scale. storedType appends TEXT where needed so that SQLite gives
 * text-valued columns text affinity, and displayType strips it again. parseDefinition and
 * rewriteDefinition split a column definition and rebuild it with the stored type, and
 * rewriteCreateTable applies that to every definition in a CREATE TABLE. analyseSelect decides
 * whether a select reads one table plainly enough for its rows to be written back by rowid.
 */
#include "staging/StagingSql.h"

#include <QSet>

#include "util/Error.h"

namespace kv::staging {

bool Token::is(const char *keyword) const
{
    // Only Word tokens match, so a quoted "SELECT" or [FROM] is always a name and never a keyword.
    return kind == Word && text.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

QString Token::name() const
{
    // The outer quotes are stripped: [Bill Code] gives Bill Code, and "a""b" gives a"b. Bracketed
    // names are not unescaped, since the tokenizer ends them at the first ].
    if (kind != QuotedName)
        return text;
    const QChar open = text.front();
    const QChar close = open == QLatin1Char('[') ? QLatin1Char(']') : open;
    QString inner = text.mid(1, text.size() - 2);
    if (open != QLatin1Char('['))
        inner.replace(QString(2, close), QString(close));
    return inner;
}

// Every character above ASCII counts as a word character, so names in non-Latin scripts tokenize
// as words; digits and $ may only follow the first character.
static bool isWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_') || c.unicode() > 127; }
static bool isWordChar(QChar c) { return isWordStart(c) || c.isDigit() || c == QLatin1Char('$'); }

QVector<Token> tokenize(const QString &sql)
{
    QVector<Token> out;
    const int n = int(sql.size());
    int i = 0;
    // fail raises kv::Error naming the construct that was left open.
    auto fail = [&](const char *what) {
        throw Error(QStringLiteral("SQL 语句不完整：%1未结束").arg(QString::fromUtf8(what)));
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // A line comment runs up to the newline, which the blank branch then skips. A comment at
        // the very end of the text simply ends the scan.
        if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const int close = int(sql.indexOf(QLatin1String("*/"), i + 2));
            if (close < 0)
                fail("注释");
            i = close + 2;
            continue;
        }
        Token t;
        t.pos = i;
        // A quote is closed only by the same character, and a doubled one stays inside the token,
        // so 'it''s' is one String token. Double quotes and backticks give QuotedName tokens.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            // Quote doubled inside: part of the text.
            int j = i + 1;
            for (;;) {
                if (j >= n)
                    fail(c == QLatin1Char('\'') ? "字符串" : "引号名称");
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            t.kind = c == QLatin1Char('\'') ? Token::String : Token::QuotedName;
            i = j + 1;
        } else if (c == QLatin1Char('[')) {
            // A bracketed name has no escape and ends at the first ].
            const int close = int(sql.indexOf(QLatin1Char(']'), i + 1));
            if (close < 0)
                fail("方括号名称");
            t.kind = Token::QuotedName;
            i = close + 1;
        } else if (isWordStart(c)) {
            int j = i + 1;
            while (j < n && isWordChar(sql[j]))
                ++j;
            t.kind = Token::Word;
            i = j;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && sql[i + 1].isDigit())) {
            int j = i;
            while (j < n && (sql[j].isDigit() || sql[j] == QLatin1Char('.')))
                ++j;
            if (j < n && (sql[j] == QLatin1Char('e') || sql[j] == QLatin1Char('E'))) {
                int k = j + 1;
                if (k < n && (sql[k] == QLatin1Char('+') || sql[k] == QLatin1Char('-')))
                    ++k;
                if (k < n && sql[k].isDigit()) {
                    j = k;
                    while (j < n && sql[j].isDigit())
                        ++j;
                }
            }
            t.kind = Token::Number;
            i = j;
        } else {
            // Every other character is a single Punct token, so "<=" gives two tokens.
            t.kind = Token::Punct;
            i = i + 1;
        }
        t.end = i;
        // text is the slice as written, quotes included. pos and end are offsets into sql, which
        // rewriteDefinition and joinedTokens use to copy source text.
        t.text = sql.mid(t.pos, t.end - t.pos);
        out.push_back(std::move(t));
    }
    return out;
}

// Embedded double quotes are doubled, so My"Col becomes "My""Col", the form Token::name turns
// back.
QString quoteName(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

namespace {

struct TypeWords {
    QString first;     // upper-case first word
    QVector<int> args; // numbers in the parentheses
    bool hasArgs = false;
};

// For example, "Decimal(10,2)" gives DECIMAL with args 10 and 2, and "VARCHAR (200)" gives VARCHAR
// with 200. Only the first word is kept, so "DOUBLE PRECISION" is DOUBLE. Arguments that are not
// numbers are dropped, and when the closing parenthesis is missing the rest of the text is read.
TypeWords splitType(const QString &declared)
{
    TypeWords w;
    const QString t = declared.trimmed();
    int i = 0;
    while (i < t.size() && isWordChar(t[i]))
        ++i;
    w.first = t.left(i).toUpper();
    const int open = int(t.indexOf(QLatin1Char('(')));
    if (open >= 0) {
        const int close = int(t.indexOf(QLatin1Char(')'), open));
        const QStringList parts = t.mid(open + 1, close < 0 ? -1 : close - open - 1).split(QLatin1Char(','));
        for (const QString &p : parts) {
            bool ok = false;
            const int v = p.trimmed().toInt(&ok);
            if (ok) {
                w.args << v;
                w.hasArgs = true;
            }
        }
    }
    return w;
}

QSet<QString> wordSet(std::initializer_list<const char *> list)
{
    QSet<QString> set;
    for (const char *w : list)
        set.insert(QString::fromLatin1(w));
    return set;
}

// SQLite's rule for the affinity of a declared type (first matching substring wins).
enum class Affinity { Integer, Text, Blob, Real, Numeric };
// The order of the checks decides the result: "POINT" contains INT and so gives Integer. An empty
// or all-blank type gives Blob.
Affinity affinityOf(const QString &declared)
{
    const QString u = declared.toUpper();
    if (u.contains(QLatin1String("INT")))
        return Affinity::Integer;
    if (u.contains(QLatin1String("CHAR")) || u.contains(QLatin1String("CLOB")) || u.contains(QLatin1String("TEXT")))
        return Affinity::Text;
    if (u.contains(QLatin1String("BLOB")) || u.trimmed().isEmpty())
        return Affinity::Blob;
    if (u.contains(QLatin1String("REAL")) || u.contains(QLatin1String("FLOA")) || u.contains(QLatin1String("DOUB")))
        return Affinity::Real;
    return Affinity::Numeric;
}

} // namespace

TypeInfo classifyType(const QString &declared)
{
    static const QSet<QString> stringTypes = wordSet({"VARCHAR", "CHAR", "NVARCHAR", "NCHAR", "CHARACTER",
                                                      "VARCHAR2", "NVARCHAR2", "STRING", "ALPHANUMERIC", "VARYING"});
    static const QSet<QString> memoTypes = wordSet({"MEMO", "LONGTEXT", "LONGCHAR", "NOTE", "NTEXT", "CLOB",
                                                    "HYPERLINK", "MEDIUMTEXT", "TINYTEXT"});
    static const QSet<QString> dateTypes = wordSet({"DATETIME", "DATE", "TIME", "TIMESTAMP", "SMALLDATETIME"});
    static const QSet<QString> floatTypes = wordSet({"FLOAT", "DOUBLE", "REAL", "SINGLE", "FLOAT4", "FLOAT8",
                                                     "IEEEDOUBLE", "IEEESINGLE"});
    static const QSet<QString> intTypes = wordSet({"INTEGER", "INT", "LONG", "SMALLINT", "SHORT", "BYTE", "TINYINT",
                                                   "BIGINT", "MEDIUMINT", "COUNTER", "AUTOINCREMENT", "INTEGER1",
                                                   "INTEGER2", "INTEGER4", "INT2", "INT4", "INT8"});
    static const QSet<QString> decimalTypes = wordSet({"DECIMAL", "NUMERIC", "DEC", "CURRENCY", "MONEY", "NUMBER"});
    static const QSet<QString> boolTypes = wordSet({"BIT", "YESNO", "LOGICAL", "LOGICAL1", "BOOLEAN", "BOOL"});

    TypeInfo info;
    const TypeWords w = splitType(declared);
    // An empty first word, from an empty type or one that starts with punctuation, leaves known
    // false. doOpen then takes the type from the values.
    if (w.first.isEmpty())
        return info;
    info.known = true;
    if (stringTypes.contains(w.first)) {
        info.type = FieldType::String;
        // VARCHAR(200) gives size 200, and a bare VARCHAR gives 255.
        info.size = w.hasArgs ? w.args.value(0) : 255; // the desktop database's default width
    } else if (w.first == QLatin1String("TEXT")) {
        // TEXT(n) is a sized text; a bare TEXT is a long text, as in the desktop database's
        // ANSI-92 mode and in SQLite.
        info.type = w.hasArgs ? FieldType::String : FieldType::Memo;
        info.size = w.hasArgs ? w.args.value(0) : 0;
    } else if (memoTypes.contains(w.first)) {
        info.type = FieldType::Memo;
    } else if (dateTypes.contains(w.first)) {
        info.type = FieldType::DateTime;
    } else if (floatTypes.contains(w.first)) {
        info.type = FieldType::Float;
    } else if (intTypes.contains(w.first)) {
        info.type = FieldType::Integer;
    } else if (decimalTypes.contains(w.first)) {
        info.type = FieldType::Decimal;
        // A bare DECIMAL gives 18,0, and Decimal(10) gives 10,0.
        info.precision = w.hasArgs ? w.args.value(0) : 18;
        info.scale = w.args.size() > 1 ? w.args.value(1) : 0;
    } else if (boolTypes.contains(w.first)) {
        info.type = FieldType::Boolean;
    } else {
        // Words not listed fall back to SQLite's affinity rule. For example, "UNSIGNED BIG INT"
        // gives Integer, and a word matching no substring gives Decimal. Blob affinity maps to
        // Memo.
        switch (affinityOf(declared)) {
        case Affinity::Integer: info.type = FieldType::Integer; break;
        case Affinity::Text:
            info.type = w.hasArgs ? FieldType::String : FieldType::Memo;
            info.size = w.hasArgs ? w.args.value(0) : 0;
            break;
        case Affinity::Real: info.type = FieldType::Float; break;
        case Affinity::Blob: info.type = FieldType::Memo; break;
        case Affinity::Numeric: info.type = FieldType::Decimal; break;
        }
    }
    return info;
}

QString storedType(const QString &declared)
{
    // Text-valued types without text affinity get " TEXT" appended: "Memo" becomes "Memo TEXT" and
    // "DateTime" becomes "DateTime TEXT". "VARCHAR(200)" already has text affinity through CHAR
    // and is kept as it is, and so is "Decimal(10,2)". Without the suffix, numeric affinity would
    // let SQLite turn digit-only text into a number.
    const QString t = declared.simplified();
    if (t.isEmpty())
        return t;
    const TypeInfo info = classifyType(t);
    const bool textValued = info.type == FieldType::String || info.type == FieldType::Memo
                            || info.type == FieldType::DateTime;
    if (textValued && affinityOf(t) != Affinity::Text)
        return t + QLatin1String(" TEXT");
    return t;
}

QString displayType(const QString &stored)
{
    const QString t = stored.simplified();
    if (!t.endsWith(QLatin1String(" TEXT"), Qt::CaseInsensitive))
        return t;
    // head is the text without its last five characters, " TEXT". For example, "LONG TEXT" is kept
    // whole, because storedType("LONG") is just "LONG".
    const QString head = t.left(t.size() - 5);
    // Strip only what storedType adds.
    return storedType(head).compare(t, Qt::CaseInsensitive) == 0 ? head : t;
}

int matchingParen(const QVector<Token> &tokens, int open)
{
    // Returns the index of the ) that closes the ( at open, counting nested pairs, or -1 when it
    // is never closed.
    int depth = 0;
    for (int i = open; i < tokens.size(); ++i) {
        if (tokens[i].isPunct('('))
            ++depth;
        else if (tokens[i].isPunct(')') && --depth == 0)
            return i;
    }
    return -1;
}

// Splits [first, last) at top-level commas into half-open ranges. The comma in Decimal(10,2) lies
// inside parentheses and does not split.
QVector<std::pair<int, int>> splitList(const QVector<Token> &tokens, int first, int last)
{
    QVector<std::pair<int, int>> parts;
    int depth = 0;
    int start = first;
    for (int i = first; i < last; ++i) {
        if (tokens[i].isPunct('('))
            ++depth;
        else if (tokens[i].isPunct(')'))
            --depth;
        else if (depth == 0 && tokens[i].isPunct(',')) {
            parts.push_back({start, i});
            start = i + 1;
        }
    }
    if (start < last)
        parts.push_back({start, last});
    return parts;
}

Definition parseDefinition(const QVector<Token> &tokens, int first, int last)
{
    Definition d;
    d.first = first;
    d.last = last;
    if (first >= last)
        return d;
    const Token &head = tokens[first];
    // Table constraints name no column and are later copied as written.
    if (head.is("CONSTRAINT") || head.is("PRIMARY") || head.is("UNIQUE") || head.is("CHECK")
        || head.is("FOREIGN")) {
        d.isConstraint = true;
        return d;
    }
    d.column = head.name();
    // The type is the words up to the first constraint keyword, then an optional (n) or (p,s).
    static const char *constraintWords[] = {"NOT", "NULL", "PRIMARY", "UNIQUE", "CHECK", "DEFAULT",
                                            "COLLATE", "REFERENCES", "CONSTRAINT", "GENERATED", "AS"};
    // For example, "Amount Decimal(10,2) NOT NULL DEFAULT 0" gives column Amount, type tokens
    // Decimal(10,2), and both notNull and hasDefault. The type words stop at the first constraint
    // keyword or non-word token. A parenthesis is taken only after at least one type word.
    int i = first + 1;
    d.typeFirst = i;
    while (i < last && tokens[i].kind == Token::Word) {
        bool stop = false;
        for (const char *w : constraintWords)
            stop = stop || tokens[i].is(w);
        if (stop)
            break;
        ++i;
    }
    if (i > d.typeFirst && i < last && tokens[i].isPunct('(')) {
        const int close = matchingParen(tokens, i);
        if (close > 0 && close < last)
            i = close + 1;
    }
    d.typeLast = i;
    for (int j = i; j < last; ++j) {
        if (tokens[j].is("NOT") && j + 1 < last && tokens[j + 1].is("NULL"))
            d.notNull = true;
        if (tokens[j].is("DEFAULT"))
            d.hasDefault = true;
    }
    return d;
}

namespace {

// The tokens [first, last) as written, one blank wherever blanks or a comment stood between two
// of them. A line comment put on one line with what follows it would swallow the rest of the
// statement, and blanks inside a literal are its text.
QString joinedTokens(const QVector<Token> &tokens, int first, int last)
{
    // For example, "Decimal ( 10 , 2 )" keeps its blanks while "Decimal(10,2)" stays tight,
    // because a blank goes only where the source had a gap.
    QString out;
    for (int i = first; i < last; ++i) {
        if (i > first && tokens[i].pos > tokens[i - 1].end)
            out += QLatin1Char(' ');
        out += tokens[i].text;
    }
    return out;
}

} // namespace

QString rewriteDefinition(const QString &sql, const QVector<Token> &tokens, const Definition &def,
                          bool addDefault)
{
    if (def.first >= def.last)
        return QString();
    // start and stop are the source offsets of the definition's first and last token, so
    // constraints and tails are copied as written.
    const int start = tokens[def.first].pos;
    const int stop = tokens[def.last - 1].end;
    if (def.isConstraint)
        return sql.mid(start, stop - start);
    QString out = tokens[def.first].text;
    QString declared;
    if (def.typeLast > def.typeFirst) {
        declared = joinedTokens(tokens, def.typeFirst, def.typeLast);
        // storedType settles the blanks and may add the storage class; the declared words
        // themselves go in as written.
        out += QLatin1Char(' ') + declared + storedType(declared).mid(declared.simplified().size());
    }
    if (def.typeLast < def.last)
        out += QLatin1Char(' ') + sql.mid(tokens[def.typeLast].pos, stop - tokens[def.typeLast].pos);
    // With addDefault, a NOT NULL column without a default gets one, since SQLite cannot add such
    // a column to a table that already has rows. Text, date and untyped columns get '' and all
    // others get 0. rewriteCreateTable passes false.
    if (addDefault && def.notNull && !def.hasDefault) {
        const FieldType t = classifyType(declared).type;
        const bool text = t == FieldType::String || t == FieldType::Memo || t == FieldType::DateTime
                          || declared.trimmed().isEmpty();
        out += text ? QLatin1String(" DEFAULT ''") : QLatin1String(" DEFAULT 0");
    }
    return out;
}

QString rewriteCreateTable(const QString &sql, const QVector<Token> &tokens)
{
    // CREATE [TEMP|TEMPORARY] TABLE [IF NOT EXISTS] name ( definitions ) [tail]
    int i = 0;
    // Text of any other shape is returned unchanged, to be run as written.
    if (tokens.size() < 4 || !tokens[0].is("CREATE"))
        return sql;
    ++i;
    if (tokens[i].is("TEMP") || tokens[i].is("TEMPORARY"))
        ++i;
    if (i >= tokens.size() || !tokens[i].is("TABLE"))
        return sql;
    int open = -1;
    for (int j = i + 1; j < tokens.size(); ++j) {
        if (tokens[j].isPunct('(')) {
            open = j;
            break;
        }
        // An AS before the first ( means CREATE TABLE ... AS SELECT, which declares no column
        // types.
        if (tokens[j].is("AS"))
            return sql; // CREATE TABLE ... AS SELECT: nothing declared
    }
    if (open < 0)
        return sql;
    const int close = matchingParen(tokens, open);
    if (close < 0)
        return sql;
    QStringList defs;
    for (const auto &[a, b] : splitList(tokens, open + 1, close))
        defs << rewriteDefinition(sql, tokens, parseDefinition(tokens, a, b), false);
    // The definitions are rejoined with ", ". Everything up to the ( and from the ) onward is kept
    // as written.
    return sql.left(tokens[open].end) + defs.join(QLatin1String(", ")) + sql.mid(tokens[close].pos);
}

SelectShape analyseSelect(const QString &sql)
{
    // The default shape, with singleTable false, is returned whenever the text is in doubt, so the
    // query opens read-only.
    SelectShape shape;
    QVector<Token> t;
    try {
        t = tokenize(sql);
    } catch (const Error &) {
        // A tokenize error makes the select read-only rather than escaping here; preparing the
        // statement reports the problem.
        return shape;
    }
    while (!t.isEmpty() && t.back().isPunct(';'))
        t.removeLast();
    if (t.isEmpty() || !t[0].is("SELECT"))
        return shape;
    // afterSelect is the offset just past SELECT, where doOpen inserts "rowid, ".
    shape.afterSelect = t[0].end;
    // DISTINCT and TOP rows do not map one-to-one onto table rows.
    if (t.size() > 1 && (t[1].is("DISTINCT") || t[1].is("ALL") || t[1].is("TOP")))
        return shape;
    int depth = 0;
    int from = -1;
    // Exactly one FROM must appear outside parentheses; FROMs inside subqueries are skipped by the
    // depth count.
    for (int i = 1; i < t.size(); ++i) {
        if (t[i].isPunct('('))
            ++depth;
        else if (t[i].isPunct(')'))
            --depth;
        else if (depth == 0 && t[i].is("FROM")) {
            if (from >= 0)
                return shape;
            from = i;
        }
    }
    // The token after FROM must be a name, so "FROM (SELECT ...)" is refused.
    if (from < 0 || from + 1 >= t.size() || !t[from + 1].isName())
        return shape;
    // An aggregate in the select list folds rows together: no row of the result is a row of
    // the table, even though SQLite would still hand out a rowid for it.
    depth = 0;
    for (int i = 1; i < from; ++i) {
        if (t[i].isPunct('('))
            ++depth;
        else if (t[i].isPunct(')'))
            --depth;
        else if (depth == 0 && i + 1 < from && t[i + 1].isPunct('(')
                 && (t[i].is("COUNT") || t[i].is("SUM") || t[i].is("MIN") || t[i].is("MAX") || t[i].is("AVG")
                     || t[i].is("TOTAL") || t[i].is("GROUP_CONCAT")))
            return shape;
    }
    int i = from + 1;
    QString table = t[i].name();
    ++i;
    // For example, "main.T" gives the table T.
    if (i + 1 < t.size() && t[i].isPunct('.') && t[i + 1].isName()) { // schema.table
        table = t[i + 1].name();
        i += 2;
    }
    // Optional alias, then only a filter, an order or a limit may follow.
    if (i < t.size() && t[i].is("AS"))
        ++i;
    // An alias, with or without AS, may follow the table. After it, "FROM A, B" is refused at the
    // comma, and "FROM T JOIN U" is refused because JOIN is taken as the alias and U is not a
    // filter, order or limit.
    if (i < t.size() && t[i].isName() && !t[i].is("WHERE") && !t[i].is("ORDER") && !t[i].is("LIMIT"))
        ++i;
    if (i < t.size() && !(t[i].is("WHERE") || t[i].is("ORDER") || t[i].is("LIMIT")))
        return shape;
    depth = 0;
    // Grouping, set operations or a second statement at top level are refused.
    for (int j = i; j < t.size(); ++j) {
        if (t[j].isPunct('('))
            ++depth;
        else if (t[j].isPunct(')'))
            --depth;
        else if (depth == 0
                 && (t[j].is("GROUP") || t[j].is("HAVING") || t[j].is("UNION") || t[j].is("INTERSECT")
                     || t[j].is("EXCEPT") || t[j].isPunct(';')))
            return shape;
    }
    shape.singleTable = true;
    shape.table = table;
    return shape;
}

} // namespace kv::staging
