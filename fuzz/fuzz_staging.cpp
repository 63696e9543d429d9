// The staging statement mapping: any statement text, without a crash; a CREATE TABLE comes out
// as readable SQL with its literals unchanged; a select is classified without reading past it.

#include "FuzzText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString sql = kvfuzz::text(data, size);
    QVector<kv::staging::Token> tokens;
    // Text the tokenizer refuses ends the run with no finding. Every later check works on these
    // tokens.
    try {
        tokens = kv::staging::tokenize(sql);
    } catch (const kv::Error &) {
        return 0;
    }
    // Each token must be a non-empty half-open range [pos, end) inside the text.
    for (const auto &t : tokens)
        if (t.pos < 0 || t.end > sql.size() || t.pos >= t.end)
            kvfuzz::found("a token outside the text", sql);
    try {
        // A statement the rewriter does not take is refused with kv::Error, which is no finding.
        const QString rewritten = kv::staging::rewriteCreateTable(sql, tokens);
        QStringList before, after;
        // The result is not checked because literals tokenizes the same text, which has already
        // read, so before is filled.
        kvfuzz::literals(sql, before);
        if (!kvfuzz::literals(rewritten, after))
            kvfuzz::found("the rewritten statement does not read", sql + QStringLiteral("\n=>\n") + rewritten);
        if (before != after)
            kvfuzz::found("a literal changed in the rewrite", sql + QStringLiteral("\n=>\n") + rewritten);
    } catch (const kv::Error &) {
    }
    try {
        // afterSelect must be a position within the text, with the end included.
        const kv::staging::SelectShape shape = kv::staging::analyseSelect(sql);
        if (shape.afterSelect < 0 || shape.afterSelect > sql.size())
            kvfuzz::found("the select keyword outside the text", sql);
    } catch (const kv::Error &) {
    }
    const int n = int(tokens.size());
    // Splits all tokens as one list. Each part is a half-open token range [a, b) that is then
    // parsed as a definition; its type range is checked only for bounds and its rewrite only for
    // crashes.
    for (const auto &[a, b] : kv::staging::splitList(tokens, 0, n)) {
        if (a < 0 || b > n || a > b)
            kvfuzz::found("a list part outside the tokens", sql);
        try {
            const kv::staging::Definition def = kv::staging::parseDefinition(tokens, a, b);
            if (def.typeFirst > def.typeLast || def.typeLast > n)
                kvfuzz::found("a type range outside the definition", sql);
            (void)kv::staging::rewriteDefinition(sql, tokens, def, true);
        } catch (const kv::Error &) {
        }
    }
    for (int i = 0; i < n; ++i)
        if (tokens[i].isPunct('(')) {
            // matchingParen returns -1 when the parenthesis has no partner. Any other answer must
            // lie after the opening one and inside the tokens.
            const int close = kv::staging::matchingParen(tokens, i);
            if (close != -1 && (close <= i || close >= n))
                kvfuzz::found("a closing parenthesis outside the tokens", sql);
        }
    return 0;
}
