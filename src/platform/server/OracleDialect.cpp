/*
 * Rewrites Oracle-style SQL for SQLite or PostgreSQL. It tokenizes the text, then walks the tokens
 * while tracking nested parenthesised groups and statements, and collects position-based edits.
 * The edits cover renamed functions and keywords, hint handling, numbered parameters, rownum
 * conditions turned into limits, a pinyin collation on site columns in ORDER BY, and a default
 * format for one-argument to_date. The edits are then sorted and spliced into a copy of the text.
 * The file also splits scripts on semicolons and parses Oracle date texts into one fixed form. On
 * a SQLite connection it registers to_date, nvl and the pinyin collation that the rewritten
 * statements rely on.
 */
#include "server/OracleDialect.h"

#include <sqlcipher/sqlite3.h>

#include <QCollator>
#include <QDate>
#include <QHash>
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <optional>
#include <vector>

#include "server/ServerConnection.h"

namespace kv {

namespace {

// Names the engines spell differently, one column per engine. On SQLite the dialect's functions
// are registered under their own names (registerOracleFunctions), so they keep them.
struct NameMapping {
    const char *oracle;
    const char *sqlite;
    const char *postgres;
};

// PostgreSQL's to_date drops the time of day; to_timestamp keeps it.
const NameMapping kFunctions[] = {
    {"to_date", "to_date", "to_timestamp"},
    {"nvl", "nvl", "coalesce"},
};

// Keywords are inserted whether or not the engine spelling differs, unlike functions.
const NameMapping kKeywords[] = {
    {"minus", "except", "except"},
};

struct EngineRules {
    QHash<QString, QString> functions; // lower-case Oracle name -> engine name
    QHash<QString, QString> keywords;
    // SQLite reads hints as comments anyway. On PostgreSQL a hint stays as a plain comment, so
    // a statement in the server's log still says which index it was written for, while a hint
    // extension (which reads only the "/*+" form) never misreads Oracle's syntax.
    bool stripHints = true;
    // libpq numbers its parameters ($1, $2, ...); SQLite takes "?" as written.
    bool numberedParameters = false;
    // PostgreSQL's to_timestamp with one argument reads seconds since 1970, not a date text.
    bool toDateNeedsFormat = false;
};

EngineRules buildRules(SqlEngine engine)
{
    // Each engine's rule set is built once by rulesFor.
    EngineRules rules;
    auto pick = [engine](const NameMapping &m) {
        return QString::fromLatin1(engine == SqlEngine::Sqlite ? m.sqlite : m.postgres);
    };
    // Only names that actually change are kept: SQLite gets no function renames, while PostgreSQL
    // gets to_date to to_timestamp and nvl to coalesce.
    for (const NameMapping &m : kFunctions)
        if (pick(m) != QLatin1String(m.oracle))
            rules.functions.insert(QString::fromLatin1(m.oracle), pick(m));
    for (const NameMapping &m : kKeywords)
        rules.keywords.insert(QString::fromLatin1(m.oracle), pick(m));
    // Overrides the field's default, so PostgreSQL keeps hints as plain comments.
    rules.stripHints = engine == SqlEngine::Sqlite;
    rules.numberedParameters = engine == SqlEngine::Postgres;
    rules.toDateNeedsFormat = engine == SqlEngine::Postgres;
    return rules;
}

const EngineRules &rulesFor(SqlEngine engine)
{
    // Function-local statics, built on first use; any engine other than Sqlite gets the PostgreSQL
    // rules.
    static const EngineRules sqlite = buildRules(SqlEngine::Sqlite);
    static const EngineRules postgres = buildRules(SqlEngine::Postgres);
    return engine == SqlEngine::Sqlite ? sqlite : postgres;
}

// ---- tokenizer -------------------------------------------------------------------------------

struct Token {
    enum Kind { Space, Comment, Hint, String, QuotedIdent, Word, Number, Punct };
    Kind kind;
    // pos and len are offsets in UTF-16 code units of the statement text.
    int pos;
    int len;
    int end() const { return pos + len; }
    // Spaces, comments and hints are skipped by every lookahead and by group tracking.
    bool significant() const { return kind != Space && kind != Comment && kind != Hint; }
};

bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

// Every branch advances at least one character, so the tokens lie end to end and cover the whole
// text. Edits can therefore be placed by token offsets.
std::vector<Token> tokenize(const QString &sql)
{
    std::vector<Token> tokens;
    const int n = int(sql.size());
    int i = 0;
    auto push = [&](Token::Kind kind, int start) { tokens.push_back({kind, start, i - start}); };
    while (i < n) {
        const int start = i;
        const QChar c = sql[i];
        if (c.isSpace()) {
            while (i < n && sql[i].isSpace())
                ++i;
            push(Token::Space, start);
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // The line comment stops before the newline, which becomes part of the following Space
            // token.
            while (i < n && sql[i] != u'\n')
                ++i;
            push(Token::Comment, start);
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const bool hint = i + 2 < n && sql[i + 2] == u'+';
            const int close = int(sql.indexOf(QLatin1String("*/"), i + 2));
            // A comment left open would swallow the rest of the statement, and a mapping of what
            // follows it would be applied to text the engine never runs: refuse it, as the
            // engines do.
            if (close < 0)
                throw Error(QStringLiteral("SQL 语句中的注释没有结束：%1").arg(sql.mid(start, 40)));
            i = close + 2;
            push(hint ? Token::Hint : Token::Comment, start);
        } else if (c == u'\'' || c == u'"') {
            // A doubled quote inside stays part of the literal.
            ++i;
            // A doubled quote, as in 'it''s', stays inside one token. An unclosed literal runs to
            // the end of the text without an error.
            while (i < n) {
                if (sql[i] == c) {
                    if (i + 1 < n && sql[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            push(c == u'\'' ? Token::String : Token::QuotedIdent, start);
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(sql[i]))
                ++i;
            push(Token::Word, start);
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && sql[i + 1].isDigit())) {
            // Digits and dots are taken together; an exponent is consumed only when digits follow.
            // So "1.5e-3" is one Number, while "1e" leaves "e" to start a Word.
            while (i < n && (sql[i].isDigit() || sql[i] == u'.'))
                ++i;
            if (i < n && (sql[i] == u'e' || sql[i] == u'E')) {
                int j = i + 1;
                if (j < n && (sql[j] == u'+' || sql[j] == u'-'))
                    ++j;
                if (j < n && sql[j].isDigit()) {
                    i = j;
                    while (i < n && sql[i].isDigit())
                        ++i;
                }
            }
            push(Token::Number, start);
        } else {
            // Pairs are matched so that "<=" reaches the rownum check as one token. Any other
            // character is a one-character Punct.
            static const char *const twoCharOps[] = {"<=", ">=", "<>", "!=", "||", "=="};
            ++i;
            if (i < n)
                for (const char *op : twoCharOps)
                    if (c == QLatin1Char(op[0]) && sql[i] == QLatin1Char(op[1])) {
                        ++i;
                        break;
                    }
            push(Token::Punct, start);
        }
    }
    return tokens;
}

// ---- translation -----------------------------------------------------------------------------

struct Edit {
    // Replaces len characters at pos by text; a len of 0 is a pure insertion.
    int pos;
    int len;
    QString text;
};

// A parenthesised part of a statement, or a whole top-level statement.
struct Group {
    // Index of the enclosing group in the groups vector, -1 for a top-level statement.
    int parent = -1;
    bool hasSelect = false;
    bool compound = false;
    bool hasLimit = false;
    // End offset of the group's last significant token: the place where a limit is appended.
    int lastSignificantEnd = -1;
    // The tightest bound from the rownum conditions that resolve to this group.
    std::optional<qint64> limit;
    // Counts commas at this level only, because nested parentheses get their own groups; 0 means a
    // call had a single argument.
    int commas = 0;
    // The argument list of a to_date that the engine reads only with a format: called with the
    // text alone, it gets the stored date form as its format.
    bool needsDateFormat = false;
    // Inside the group's ORDER BY: the significant tokens of the term being read, and whether
    // it holds a parenthesised part (an expression, never a plain column).
    bool inOrderBy = false;
    std::vector<int> orderTerm;
    bool orderTermNested = false;
};

struct RownumCondition {
    // Index of the group the rownum was written in, before resolution to its select.
    int group;
    int pos;
    // Offset just past the number, so the replacement span is "rownum", the operator and the
    // number.
    int end;
    qint64 limit; // 0: no row can pass
};

} // namespace

QString translateOracleSql(const QString &sql, SqlEngine engine)
{
    return translateOracleSql(sql, engine, nullptr);
}

// Splitting on Punct tokens means semicolons inside literals and comments never split. A piece
// with only spaces or comments is dropped, so "a; ;b" gives "a" and "b". An unclosed block comment
// makes tokenize throw.
QStringList splitSqlStatements(const QString &script)
{
    QStringList out;
    int start = 0;
    bool significant = false;
    auto flush = [&](int end) {
        if (significant)
            out << script.mid(start, end - start).trimmed();
        significant = false;
    };
    for (const Token &t : tokenize(script)) {
        if (t.kind == Token::Punct && t.len == 1 && script[t.pos] == u';') {
            flush(t.pos);
            start = t.end();
        } else if (t.significant()) {
            significant = true;
        }
    }
    flush(int(script.size()));
    return out;
}

QString translateOracleSql(const QString &sql, SqlEngine engine, int *parameterCount)
{
    const EngineRules &rules = rulesFor(engine);
    const std::vector<Token> tokens = tokenize(sql);
    const int count = int(tokens.size());
    auto text = [&](int i) { return QStringView(sql).mid(tokens[i].pos, tokens[i].len); };
    // Returns -1 when no significant token follows.
    auto nextSignificant = [&](int i) {
        for (++i; i < count; ++i)
            if (tokens[i].significant())
                return i;
        return -1;
    };
    auto isPunct = [&](int i, QLatin1String p) {
        return i >= 0 && tokens[i].kind == Token::Punct && text(i) == p;
    };

    std::vector<Edit> edits;
    // A term of an ORDER BY that is a site column ("send_site", "a.dispatch_site", with or
    // without asc/desc) sorts by the pinyin collation, as the grids and the clerks order sites,
    // not by the code points of the text.
    auto finishOrderTerm = [&](Group &g) {
        std::vector<int> column = g.orderTerm;
        const auto isWord = [&](int t, const char *w) {
            return tokens[t].kind == Token::Word && text(t).compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
        };
        // Trailing "nulls first/last" and then asc/desc are peeled off, leaving the bare column.
        // For example, "a.send_site desc" leaves [a . send_site].
        if (column.size() >= 2 && (isWord(column.back(), "first") || isWord(column.back(), "last")) &&
            isWord(column[column.size() - 2], "nulls"))
            column.resize(column.size() - 2);
        if (!column.empty() && (isWord(column.back(), "asc") || isWord(column.back(), "desc")))
            column.pop_back();
        const bool plainColumn =
            !g.orderTermNested &&
            ((column.size() == 1 && tokens[column[0]].kind == Token::Word) ||
             (column.size() == 3 && tokens[column[0]].kind == Token::Word && isPunct(column[1], QLatin1String(".")) &&
              tokens[column[2]].kind == Token::Word));
        // Any word ending in "site", in any case, qualifies. The collate clause goes right after
        // it and before any asc/desc, on either engine.
        if (plainColumn && text(column.back()).endsWith(QLatin1String("site"), Qt::CaseInsensitive))
            edits.push_back({tokens[column.back()].end(), 0,
                             QStringLiteral(" collate %1").arg(QLatin1String(kPinyinCollation))});
        g.orderTerm.clear();
        g.orderTermNested = false;
    };
    // groups[0] is the first top-level statement; stack holds the indexes of the open groups,
    // innermost last.
    std::vector<Group> groups(1);
    std::vector<int> stack{0};
    std::vector<RownumCondition> rownums;
    int previousSignificant = -1;
    int parameters = 0;
    // Set only for to_date on PostgreSQL, and cleared by the very next "(".
    bool openingToDate = false; // the next "(" opens the arguments of to_date

    for (int i = 0; i < count; ++i) {
        const Token &tok = tokens[i];
        if (!tok.significant()) {
            if (tok.kind == Token::Hint) {
                // A single space keeps the tokens around a removed hint apart.
                if (rules.stripHints)
                    edits.push_back({tok.pos, tok.len, QStringLiteral(" ")});
                else
                    edits.push_back({tok.pos, 3, QStringLiteral("/* ")}); // "/*+" -> "/* "
            }
            continue;
        }
        // Read before previousSignificant moves on to this token.
        const bool afterDot = isPunct(previousSignificant, QLatin1String("."));
        previousSignificant = i;
        Group &group = groups[stack.back()];

        if (isPunct(i, QLatin1String("("))) {
            group.lastSignificantEnd = tok.end();
            // A parenthesis marks the current ORDER BY term as an expression, so it never gets the
            // collation.
            if (group.inOrderBy)
                group.orderTermNested = true;
            Group inner;
            inner.parent = stack.back();
            inner.needsDateFormat = openingToDate;
            openingToDate = false;
            groups.push_back(inner);
            stack.push_back(int(groups.size()) - 1);
            continue;
        }
        // A ")" with no open group at top level falls through and is handled as an ordinary token.
        if (isPunct(i, QLatin1String(")")) && stack.size() > 1) {
            Group &closed = groups[stack.back()];
            if (closed.inOrderBy)
                finishOrderTerm(closed);
            // Exactly one argument, as in to_date(?) on PostgreSQL, gets the default format
            // inserted before the ")". The result is to_timestamp($1, '...').
            if (closed.needsDateFormat && closed.commas == 0 && closed.lastSignificantEnd >= 0)
                edits.push_back({tok.pos, 0,
                                 QStringLiteral(", '%1'").arg(QLatin1String(kOracleDefaultDateFormat))});
            stack.pop_back();
            // The parent's end now lies after the ")", so a limit for the parent goes after the
            // whole parenthesised part.
            groups[stack.back()].lastSignificantEnd = tok.end();
            continue;
        }
        // Each top-level statement gets a fresh group, so a limit lands in its own statement. A
        // ";" inside parentheses is an ordinary token.
        if (isPunct(i, QLatin1String(";")) && stack.size() == 1) {
            if (group.inOrderBy)
                finishOrderTerm(group);
            groups.push_back(Group());
            stack[0] = int(groups.size()) - 1;
            continue;
        }
        group.lastSignificantEnd = tok.end();
        if (isPunct(i, QLatin1String(",")))
            ++group.commas;
        if (group.inOrderBy) {
            static const QLatin1String ends[] = {QLatin1String("limit"), QLatin1String("offset"),
                                                 QLatin1String("fetch"), QLatin1String("for"),
                                                 QLatin1String("union"), QLatin1String("intersect"),
                                                 QLatin1String("except"), QLatin1String("minus")};
            const bool ending = tok.kind == Token::Word &&
                                std::any_of(std::begin(ends), std::end(ends), [&](QLatin1String w) {
                                    return text(i).compare(w, Qt::CaseInsensitive) == 0;
                                });
            // A comma starts the next ORDER BY term. An ending word closes the clause and is not
            // part of the term.
            if (isPunct(i, QLatin1String(",")) || ending) {
                finishOrderTerm(group);
                group.inOrderBy = !ending;
            } else {
                group.orderTerm.push_back(i);
            }
        }
        // Parameters are counted in text order across every statement; on PostgreSQL the third "?"
        // becomes $3.
        if (isPunct(i, QLatin1String("?"))) {
            ++parameters;
            if (rules.numberedParameters)
                edits.push_back({tok.pos, tok.len, QStringLiteral("$%1").arg(parameters)});
            continue;
        }
        if (tok.kind != Token::Word)
            continue;

        const QString word = text(i).toString().toLower();
        // These flags are set before the dot check, so a qualified word also sets them.
        if (word == QLatin1String("select"))
            group.hasSelect = true;
        else if (word == QLatin1String("union") || word == QLatin1String("intersect")
                 || word == QLatin1String("except") || word == QLatin1String("minus"))
            group.compound = true;
        else if (word == QLatin1String("limit"))
            group.hasLimit = true;
        if (afterDot)
            continue; // a column or member that merely shares a name
        if (word == QLatin1String("order")) {
            // Stepping onto "by" keeps it out of the first ORDER BY term.
            const int by = nextSignificant(i);
            if (by >= 0 && tokens[by].kind == Token::Word &&
                text(by).compare(QLatin1String("by"), Qt::CaseInsensitive) == 0) {
                group.inOrderBy = true;
                group.orderTerm.clear();
                group.orderTermNested = false;
                group.lastSignificantEnd = tokens[by].end();
                previousSignificant = by;
                i = by;
                continue;
            }
        }

        if (word == QLatin1String("rownum")) {
            const int op = nextSignificant(i);
            const int num = op < 0 ? -1 : nextSignificant(op);
            bool isInteger = false;
            // Only "rownum op integer" is recognised; a decimal such as 1.5 fails toLongLong and
            // leaves the condition alone.
            const qint64 n = num >= 0 && tokens[num].kind == Token::Number
                                 ? text(num).toLongLong(&isInteger)
                                 : 0;
            if (isInteger) {
                std::optional<qint64> limit;
                // Rownum = 1 admits one row and equality with any other value admits none. "< 11"
                // gives a limit of 10, and negative bounds clamp to 0.
                if (isPunct(op, QLatin1String("=")))
                    limit = n == 1 ? 1 : 0;
                else if (isPunct(op, QLatin1String("<=")))
                    limit = std::max<qint64>(n, 0);
                else if (isPunct(op, QLatin1String("<")))
                    limit = std::max<qint64>(n - 1, 0);
                if (limit) {
                    rownums.push_back({stack.back(), tok.pos, tokens[num].end(), *limit});
                    group.lastSignificantEnd = tokens[num].end();
                    previousSignificant = num;
                    // Jumping to the number keeps it from being read as an ORDER BY term or
                    // scanned again.
                    i = num;
                    continue;
                }
            }
            continue; // any other use of rownum is left for the engine to report
        }
        const int next = nextSignificant(i);
        // A name followed by "(" is looked up only as a function and otherwise only as a keyword,
        // so "minus" used as a function is never renamed.
        const bool calledAsFunction = isPunct(next, QLatin1String("("));
        if (calledAsFunction) {
            const auto it = rules.functions.constFind(word);
            if (it != rules.functions.constEnd())
                edits.push_back({tok.pos, tok.len, *it});
            openingToDate = rules.toDateNeedsFormat && word == QLatin1String("to_date");
        } else {
            const auto it = rules.keywords.constFind(word);
            if (it != rules.keywords.constEnd())
                edits.push_back({tok.pos, tok.len, *it});
        }
    }

    // Closes ORDER BY terms still open at the end, in statements without a trailing ";" or with
    // unclosed parentheses.
    for (int g : stack)
        if (groups[g].inOrderBy)
            finishOrderTerm(groups[g]);

    for (const RownumCondition &cond : rownums) {
        int g = cond.group;
        // Climbs to the nearest enclosing select. In "select * from t where (a=1 and rownum<=5)",
        // the condition sits in a group without a select, so the outer select gets limit 5.
        while (g >= 0 && !groups[g].hasSelect)
            g = groups[g].parent;
        if (g < 0)
            throw ServerError(ServerError::Kind::Failed,
                              QStringLiteral("rownum is used outside a select"));
        Group &select = groups[g];
        if (select.compound || select.hasLimit)
            throw ServerError(ServerError::Kind::Failed,
                              QStringLiteral("rownum cannot limit a select that is a union or "
                                             "already has a limit"));
        // Several rownum conditions on one select keep the smallest bound.
        select.limit = select.limit ? std::min(*select.limit, cond.limit) : cond.limit;
        // The condition is replaced by a constant truth value so the WHERE clause stays
        // well-formed.
        edits.push_back({cond.pos, cond.end - cond.pos,
                         cond.limit > 0 ? QStringLiteral("1=1") : QStringLiteral("1=0")});
    }
    for (const Group &g : groups)
        if (g.limit && *g.limit > 0)
            edits.push_back({g.lastSignificantEnd, 0, QStringLiteral(" limit %1").arg(*g.limit)});

    if (parameterCount)
        *parameterCount = parameters;
    // With nothing to change, the input is returned as it is.
    if (edits.empty())
        return sql;
    // At one place, what is inserted there comes before what replaces the text from there on
    // (a limit after a "(" whose group is left open, followed by a renamed function).
    std::stable_sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) {
        // Insertions sort before replacements at the same offset; stable_sort keeps the collection
        // order of everything else.
        return a.pos != b.pos ? a.pos < b.pos : (a.len == 0 && b.len > 0);
    });
    QString out;
    // Reserves a rough 16 extra characters per edit.
    out.reserve(sql.size() + 16 * int(edits.size()));
    int cursor = 0;
    for (const Edit &e : edits) {
        // Two edits of the same text would repeat or lose part of the statement, literals
        // included: a statement the mapping cannot place its edits in is refused, never altered.
        if (e.pos < cursor)
            throw ServerError(ServerError::Kind::Failed,
                              QStringLiteral("The statement cannot be mapped for the server: %1").arg(sql.left(80)));
        out += QStringView(sql).mid(cursor, e.pos - cursor);
        out += e.text;
        // The cursor jumps past the replaced span, so a later edit that starts inside it trips the
        // check above.
        cursor = e.pos + e.len;
    }
    out += QStringView(sql).mid(cursor);
    return out;
}

// ---- to_date ---------------------------------------------------------------------------------

namespace {

enum class DatePart { Year, Month, Day, Hour24, Hour12, Minute, Second, Separator };

struct FormatElement {
    DatePart part;
    int maxDigits;
};

// Lower-cases the format and turns each run of non-alphanumerics into one Separator. Every other
// place must begin with a name from the table, tried in table order. For example, "yyyy-mm-dd
// hh24:mi:ss" gives Year, Separator, Month, Separator, Day, Separator, Hour24, Separator, Minute,
// Separator, Second. "mm" is always the month.
std::vector<FormatElement> parseDateFormat(const QString &format)
{
    static const struct {
        const char *name;
        DatePart part;
        int digits;
    } kElements[] = {
        // Longer names first: "hh24" before "hh", "mi" is not "mm".
        {"yyyy", DatePart::Year, 4},  {"rrrr", DatePart::Year, 4},    {"hh24", DatePart::Hour24, 2},
        {"hh12", DatePart::Hour12, 2}, {"hh", DatePart::Hour12, 2},    {"mm", DatePart::Month, 2},
        {"dd", DatePart::Day, 2},      {"mi", DatePart::Minute, 2},    {"ss", DatePart::Second, 2},
    };
    const QString f = format.toLower();
    std::vector<FormatElement> elements;
    int i = 0;
    while (i < f.size()) {
        if (!f[i].isLetterOrNumber()) {
            while (i < f.size() && !f[i].isLetterOrNumber())
                ++i;
            elements.push_back({DatePart::Separator, 0});
            continue;
        }
        bool matched = false;
        for (const auto &e : kElements) {
            const QLatin1String name(e.name);
            if (QStringView(f).mid(i).startsWith(name)) {
                elements.push_back({e.part, e.digits});
                i += int(name.size());
                matched = true;
                break;
            }
        }
        if (!matched)
            throw Error(QStringLiteral("to_date: the date format '%1' is not supported").arg(format));
    }
    auto has = [&](DatePart p) {
        return std::any_of(elements.begin(), elements.end(),
                           [p](const FormatElement &e) { return e.part == p; });
    };
    // A format without all three of year, month and day is refused before any text is read.
    if (!has(DatePart::Year) || !has(DatePart::Month) || !has(DatePart::Day))
        throw Error(QStringLiteral("to_date: the date format '%1' needs a year, a month and a day")
                        .arg(format));
    return elements;
}

} // namespace

// Returns a null QString for blank text, which the SQL function reports as NULL. Otherwise it
// returns "YYYY-MM-DD HH:MM:SS" with the time defaulting to midnight.
QString oracleToDate(const QString &text, const QString &format)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QString();
    const std::vector<FormatElement> elements = parseDateFormat(format);
    auto mismatch = [&]() {
        return Error(QStringLiteral("to_date: '%1' does not match the date format '%2'")
                         .arg(text, format));
    };

    int year = -1, month = -1, day = -1, hour = 0, minute = 0, second = 0;
    bool hour12 = false;
    int pos = 0;
    const int n = int(t.size());
    for (size_t k = 0; k < elements.size(); ++k) {
        const FormatElement &e = elements[k];
        if (pos >= n) {
            // Text that ends early leaves the time of day at zero, never the date.
            if (year < 0 || month < 0 || day < 0)
                throw mismatch();
            break;
        }
        if (e.part == DatePart::Separator) {
            // A separator skips any run of non-alphanumerics in the text, including none. So
            // digits without separators still match "yyyy-mm-dd", because each field stops at its
            // width.
            while (pos < n && !t[pos].isLetterOrNumber())
                ++pos;
            continue;
        }
        int value = 0, digits = 0;
        // Each field takes 1 to maxDigits digits, so single-digit months and days match, and with
        // "yyyymmdd" eight digits split as 4, 2 and 2.
        while (pos < n && digits < e.maxDigits && t[pos].isDigit()) {
            value = value * 10 + t[pos].digitValue();
            ++pos;
            ++digits;
        }
        if (digits == 0)
            throw mismatch();
        switch (e.part) {
        case DatePart::Year: year = value; break;
        case DatePart::Month: month = value; break;
        case DatePart::Day: day = value; break;
        case DatePart::Hour24: hour = value; break;
        case DatePart::Hour12: hour = value; hour12 = true; break;
        case DatePart::Minute: minute = value; break;
        case DatePart::Second: second = value; break;
        case DatePart::Separator: break;
        }
    }
    // Leftover text after all elements are consumed is an error rather than ignored.
    if (pos < n)
        throw Error(QStringLiteral("to_date: '%1' goes on after the date format '%2' ends")
                        .arg(text, format));
    auto outOfRange = [&](const char *what) {
        return Error(QStringLiteral("to_date: %1 in '%2'").arg(QLatin1String(what), text));
    };
    if (month < 1 || month > 12)
        throw outOfRange("the month must be between 1 and 12");
    // QDate rejects day 31 of a 30-day month and February 29 outside leap years. The month is
    // checked first so its message is the specific one.
    if (!QDate(year, month, day).isValid() || year < 1)
        throw outOfRange("the day is not a day of that month");
    if (hour12) {
        if (hour < 1 || hour > 12)
            throw outOfRange("the hour must be between 1 and 12");
        // 12 becomes 0; 1 through 11 are kept.
        hour %= 12; // no meridian given: before noon, as Oracle reads it
    } else if (hour > 23) {
        throw outOfRange("the hour must be between 0 and 23");
    }
    if (minute > 59)
        throw outOfRange("the minutes must be between 0 and 59");
    if (second > 59)
        throw outOfRange("the seconds must be between 0 and 59");
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                             second);
}

// ---- SQLite functions ------------------------------------------------------------------------

namespace {

QString valueText(sqlite3_value *v)
{
    // The text is fetched before its byte count, so the count is that of the UTF-8 form.
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)),
                             sqlite3_value_bytes(v));
}

void toDateFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // Any NULL argument yields NULL, as Oracle does.
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    // Errors become SQL errors with their message, so no exception leaves the callback into
    // SQLite's C code.
    try {
        const QString format =
            argc > 1 ? valueText(argv[1]) : QString::fromLatin1(kOracleDefaultDateFormat);
        const QString result = oracleToDate(valueText(argv[0]), format);
        if (result.isNull()) {
            sqlite3_result_null(ctx);
            return;
        }
        const QByteArray utf8 = result.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, because utf8 is destroyed on return.
        sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    } catch (const Error &e) {
        sqlite3_result_error(ctx, e.what(), -1);
    } catch (const std::exception &e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// Oracle stores no empty strings: an empty text is null there, and nvl replaces it.
void nvlFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const int type = sqlite3_value_type(argv[0]);
    const bool isNull =
        type == SQLITE_NULL || (type == SQLITE_TEXT && sqlite3_value_bytes(argv[0]) == 0);
    sqlite3_result_value(ctx, isNull ? argv[1] : argv[0]);
}

// to_date is registered once per argument count with the same callback, which tells the forms
// apart by argc.
const struct {
    const char *name;
    int args;
    void (*function)(sqlite3_context *, int, sqlite3_value **);
} kSqliteFunctions[] = {
    {"to_date", 1, toDateFunction},
    {"to_date", 2, toDateFunction},
    {"nvl", 2, nvlFunction},
};

// Chinese by pinyin; texts the collator holds equal still order by their bytes, so that only
// identical texts compare equal (a key or a group never merges two sites). The collation key of
// each text is made once per connection: a sort compares the same few hundred site names many
// thousands of times.
class PinyinCollation {
public:
    int compare(const char *a, int aLen, const char *b, int bLen)
    {
        // The cache is emptied before any key is taken, so the references below stay valid for
        // this call.
        if (m_keys.size() > 20000)
            m_keys.clear();
        const QCollatorSortKey &ka = key(a, aLen);
        // Inserting b's key keeps a's reference valid, because unordered_map never moves its
        // elements on insertion.
        const QCollatorSortKey &kb = key(b, bLen);
        if (const int c = ka.compare(kb))
            return c;
        const int common = std::memcmp(a, b, size_t(std::min(aLen, bLen)));
        // Equal keys fall back to the bytes, then to length: for "ab" against "abc" the common
        // bytes match and the result is 2 - 3 = -1.
        return common ? common : aLen - bLen;
    }

private:
    const QCollatorSortKey &key(const char *text, int len)
    {
        // The cache is keyed by the raw UTF-8 bytes SQLite passes.
        std::string bytes(text, size_t(len));
        auto it = m_keys.find(bytes);
        if (it == m_keys.end())
            it = m_keys.emplace(std::move(bytes), m_collator.sortKey(QString::fromUtf8(text, len))).first;
        return it->second;
    }

    // Always Chinese (China), whatever locale the text columns are set to.
    QCollator m_collator{QLocale(QLocale::Chinese, QLocale::China)};
    std::unordered_map<std::string, QCollatorSortKey> m_keys;
};

// SQLite passes back the object given at registration.
int pinyinCompare(void *collation, int aLen, const void *a, int bLen, const void *b)
{
    return static_cast<PinyinCollation *>(collation)->compare(static_cast<const char *>(a), aLen,
                                                               static_cast<const char *>(b), bLen);
}

// SQLite calls this when the collation is replaced or the connection closes.
void deletePinyinCollation(void *collation) { delete static_cast<PinyinCollation *>(collation); }

} // namespace

// Must run on each connection before translated statements use to_date, nvl or the pinyin
// collation. Each connection gets its own collation object and key cache. SQLITE_DETERMINISTIC
// lets SQLite treat equal arguments as giving equal results.
void registerOracleFunctions(sqlite3 *db)
{
    for (const auto &f : kSqliteFunctions) {
        const int rc = sqlite3_create_function(db, f.name, f.args,
                                               SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                               f.function, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw ServerError(ServerError::Kind::Failed,
                              QStringLiteral("cannot register the SQL function %1: %2")
                                  .arg(QLatin1String(f.name),
                                       QString::fromUtf8(sqlite3_errmsg(db))),
                              rc);
    }
    const int rc = sqlite3_create_collation_v2(db, kPinyinCollation, SQLITE_UTF8, new PinyinCollation,
                                               pinyinCompare, deletePinyinCollation);
    if (rc != SQLITE_OK)
        throw ServerError(ServerError::Kind::Failed,
                          QStringLiteral("cannot register the collation %1: %2")
                              .arg(QLatin1String(kPinyinCollation), QString::fromUtf8(sqlite3_errmsg(db))),
                          rc);
}

} // namespace kv
