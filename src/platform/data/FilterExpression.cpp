/*
 * Parses a filter text once into a tree of Nodes, then tests rows against that tree. Parser is a
 * recursive-descent parser with one token of lookahead: advance() loads m_tok. Precedence runs
 * through parseOr, parseAnd, parseNot and parseComparison, so "or" binds loosest and "not"
 * tightest. accepts walks the tree for each row. Field operands remember their resolved column in
 * cachedIndex, which is checked against the defs by name each time.
 */
#include "data/FilterExpression.h"

#include <QVector>

#include "data/RowOrder.h"
#include "util/Error.h"

namespace kv {

// And/Or use left and right, and Not uses left. Compare uses a, op and b, while IsNull/IsNotNull
// use only a.
struct FilterExpression::Node {
    enum Kind { And, Or, Not, Compare, IsNull, IsNotNull } kind = Compare;
    std::shared_ptr<Node> left, right;
    // operands of a comparison: a field name or a constant
    struct Operand {
        bool isField = false;
        QString name;
        QVariant constant;
        // -2 means the field was never looked up and -1 means the lookup failed. The field is
        // mutable so the const evaluation path can update it.
        mutable int cachedIndex = -2;
    } a, b;
    QString op;
};

namespace {

struct Token {
    enum Type { Word, Text, Number, Symbol, End } type = End;
    QString text;
};

class Parser {
public:
    // Reads the first token so that m_tok is valid before parse() starts.
    explicit Parser(const QString &text) : m_text(text) { advance(); }

    std::shared_ptr<FilterExpression::Node> parse()
    {
        auto n = parseOr();
        // Tokens left over after a full expression, as in "A = 1 B", make the parse fail.
        if (m_tok.type != Token::End)
            fail();
        return n;
    }

private:
    using NodeP = std::shared_ptr<FilterExpression::Node>;

    // The message carries the whole filter text, not the position of the error.
    [[noreturn]] void fail() const
    {
        throw Error(QStringLiteral("Invalid filter expression: %1").arg(m_text));
    }

    bool isWord(const char *w) const
    {
        return m_tok.type == Token::Word && m_tok.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }

    void advance()
    {
        const int n = int(m_text.size());
        while (m_pos < n && m_text[m_pos].isSpace())
            ++m_pos;
        m_tok = Token();
        if (m_pos >= n)
            return;
        const QChar c = m_text[m_pos];
        // Quoted text, where a doubled quote stands for one quote: 'it''s' reads as it's. A text
        // with no closing quote falls through to fail().
        if (c == QLatin1Char('\'')) {
            QString out;
            for (++m_pos; m_pos < n; ++m_pos) {
                if (m_text[m_pos] == QLatin1Char('\'')) {
                    if (m_pos + 1 < n && m_text[m_pos + 1] == QLatin1Char('\'')) {
                        out += QLatin1Char('\'');
                        ++m_pos;
                        continue;
                    }
                    ++m_pos;
                    m_tok = {Token::Text, out};
                    return;
                }
                out += m_text[m_pos];
            }
            fail();
        }
        // Digits and dots, with a leading minus only when a digit follows it. A lone "-" falls to
        // the symbol loop and fails.
        if (c.isDigit() || (c == QLatin1Char('-') && m_pos + 1 < n && m_text[m_pos + 1].isDigit())) {
            int j = m_pos + 1;
            while (j < n && (m_text[j].isDigit() || m_text[j] == QLatin1Char('.')))
                ++j;
            m_tok = {Token::Number, m_text.mid(m_pos, j - m_pos)};
            m_pos = j;
            return;
        }
        // A name starts with a letter or underscore. A bracketed name, such as [Unit Price], may
        // contain spaces and ends at the first ']'.
        if (c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('[')) {
            const bool bracket = c == QLatin1Char('[');
            int j = m_pos + 1;
            if (bracket) {
                j = m_text.indexOf(QLatin1Char(']'), m_pos);
                if (j < 0)
                    fail();
                m_tok = {Token::Word, m_text.mid(m_pos + 1, j - m_pos - 1)};
                m_pos = j + 1;
                return;
            }
            while (j < n && (m_text[j].isLetterOrNumber() || m_text[j] == QLatin1Char('_')))
                ++j;
            m_tok = {Token::Word, m_text.mid(m_pos, j - m_pos)};
            m_pos = j;
            return;
        }
        // Two-character operators are tried first, so "<=" is not read as "<" followed by "=".
        for (const char *sym : {"<>", "<=", ">=", "=", "<", ">", "(", ")"}) {
            const QLatin1String s(sym);
            // At the end of the text, mid returns fewer characters than the symbol, so nothing
            // matches.
            if (m_text.mid(m_pos, s.size()) == s) {
                m_tok = {Token::Symbol, s};
                m_pos += int(s.size());
                return;
            }
        }
        fail();
    }

    // Builds left-associated trees: "a or b or c" becomes Or(Or(a, b), c).
    NodeP parseOr()
    {
        NodeP left = parseAnd();
        while (isWord("or")) {
            advance();
            auto n = std::make_shared<FilterExpression::Node>();
            n->kind = FilterExpression::Node::Or;
            n->left = left;
            n->right = parseAnd();
            left = n;
        }
        return left;
    }

    NodeP parseAnd()
    {
        NodeP left = parseNot();
        while (isWord("and")) {
            advance();
            auto n = std::make_shared<FilterExpression::Node>();
            n->kind = FilterExpression::Node::And;
            n->left = left;
            n->right = parseNot();
            left = n;
        }
        return left;
    }

    NodeP parseNot()
    {
        // "not" binds tighter than "and": "not A=1 and B=2" is And(Not(A=1), B=2).
        if (isWord("not")) {
            advance();
            auto n = std::make_shared<FilterExpression::Node>();
            n->kind = FilterExpression::Node::Not;
            n->left = parseNot();
            return n;
        }
        // A parenthesised group starts again at the lowest precedence, and its closing ')' is
        // required.
        if (m_tok.type == Token::Symbol && m_tok.text == QLatin1String("(")) {
            advance();
            NodeP inner = parseOr();
            if (!(m_tok.type == Token::Symbol && m_tok.text == QLatin1String(")")))
                fail();
            advance();
            return inner;
        }
        return parseComparison();
    }

    FilterExpression::Node::Operand parseOperand()
    {
        FilterExpression::Node::Operand o;
        switch (m_tok.type) {
        case Token::Word:
            o.isField = true;
            o.name = m_tok.text;
            break;
        case Token::Text:
            o.constant = m_tok.text;
            break;
        case Token::Number:
            // Every number constant becomes a double.
            o.constant = m_tok.text.toDouble();
            break;
        default:
            fail();
        }
        advance();
        return o;
    }

    NodeP parseComparison()
    {
        auto n = std::make_shared<FilterExpression::Node>();
        n->a = parseOperand();
        if (isWord("is")) {
            advance();
            n->kind = FilterExpression::Node::IsNull;
            if (isWord("not")) {
                advance();
                n->kind = FilterExpression::Node::IsNotNull;
            }
            if (!isWord("null"))
                fail();
            advance();
            return n;
        }
        // After an operand, only a comparison symbol may follow; a parenthesis or a non-symbol
        // fails.
        if (m_tok.type != Token::Symbol || m_tok.text == QLatin1String("(") || m_tok.text == QLatin1String(")"))
            fail();
        n->op = m_tok.text;
        advance();
        n->b = parseOperand();
        return n;
    }

    QString m_text;
    int m_pos = 0;
    Token m_tok;
};

// The cached index is reused while it is in range and still names the same field, and is looked up
// again otherwise. This lets one parsed filter work across field layouts.
QVariant operandValue(const FilterExpression::Node::Operand &o, const FieldDefs &defs, const Row &row)
{
    if (!o.isField)
        return o.constant;
    if (o.cachedIndex == -2 || o.cachedIndex >= defs.size() ||
        defs[o.cachedIndex].name.compare(o.name, Qt::CaseInsensitive) != 0)
        o.cachedIndex = indexOfField(defs, o.name);
    // An unknown field is caught when a row is tested, not when the filter is parsed.
    if (o.cachedIndex < 0)
        throw Error(QStringLiteral("Field '%1' not found").arg(o.name));
    return row[o.cachedIndex];
}

bool evaluate(const FilterExpression::Node &n, const FieldDefs &defs, const Row &row)
{
    using N = FilterExpression::Node;
    switch (n.kind) {
    case N::And:
        // && and || short-circuit, so the right side, and any unknown field in it, is not
        // evaluated when the left side already decides.
        return evaluate(*n.left, defs, row) && evaluate(*n.right, defs, row);
    case N::Or:
        return evaluate(*n.left, defs, row) || evaluate(*n.right, defs, row);
    case N::Not:
        return !evaluate(*n.left, defs, row);
    case N::IsNull:
    case N::IsNotNull: {
        const QVariant v = operandValue(n.a, defs, row);
        const bool null = !v.isValid() || v.isNull();
        return n.kind == N::IsNull ? null : !null;
    }
    case N::Compare: {
        QVariant x = operandValue(n.a, defs, row), y = operandValue(n.b, defs, row);
        // Only invalid variants, the stored null, are caught here; other values go on to
        // compareValues.
        if (!x.isValid() || !y.isValid())
            return false; // a comparison with null is never true
        // A text constant against a number or a date compares as that type.
        if (x.typeId() == QMetaType::QString && y.typeId() != QMetaType::QString)
            x = QVariant(x.toString().toDouble());
        // A text constant against a date is parsed by normaliseValue, which throws when the text
        // is not a date it reads.
        if (y.typeId() == QMetaType::QString && x.typeId() == QMetaType::QDateTime)
            y = normaliseValue(y, FieldType::DateTime);
        else if (y.typeId() == QMetaType::QString && x.typeId() != QMetaType::QString)
            y = QVariant(y.toString().toDouble());
        // Case-sensitive: text compares by code point, not by collation.
        const int c = compareValues(x, y, false);
        if (n.op == QLatin1String("="))
            return c == 0;
        if (n.op == QLatin1String("<>"))
            return c != 0;
        if (n.op == QLatin1String("<"))
            return c < 0;
        if (n.op == QLatin1String(">"))
            return c > 0;
        if (n.op == QLatin1String("<="))
            return c <= 0;
        // The parser admits only the six comparison symbols, so the one left is ">=".
        return c >= 0;
    }
    }
    return false;
}

} // namespace

// Parsing happens here, so a bad filter text throws from the constructor.
FilterExpression::FilterExpression(const QString &text) : m_root(Parser(text).parse()) {}
FilterExpression::~FilterExpression() = default;

bool FilterExpression::accepts(const FieldDefs &defs, const Row &row) const
{
    return evaluate(*m_root, defs, row);
}

} // namespace kv
