// The dialect mapping: any text, for both engines, without a crash; what the windows put in
// string literals comes out unchanged; to_date reads or refuses, never more.

#include "FuzzText.h"
#include "server/OracleDialect.h"

namespace {

// PostgreSQL's to_timestamp needs the mask a one-argument to_date leaves implicit: the mapping
// may add that literal, and nothing else. Every literal of the input comes out whole and in
// its place, with only added masks between them.
bool onlyMasksAdded(const QStringList &before, const QStringList &after)
{
    const QString mask = QString::fromLatin1(kv::kOracleDefaultDateFormat);
    qsizetype kept = 0;
    for (const QString &literal : after) {
        if (kept < before.size() && literal == before[kept])
            ++kept;
        else if (literal != mask)
            return false;
    }
    return kept == before.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString sql = kvfuzz::text(data, size);
    QStringList before, after;
    // Backticks and brackets quote names for the staging reader only; Oracle text has neither.
    const bool readable = !sql.contains(QLatin1Char('`')) && !sql.contains(QLatin1Char('[')) &&
                          kvfuzz::literals(sql, before);
    for (kv::SqlEngine engine : {kv::SqlEngine::Sqlite, kv::SqlEngine::Postgres}) {
        QString out;
        try {
            out = kv::translateOracleSql(sql, engine);
        } catch (const kv::Error &) {
            continue;
        }
        if (readable) {
            if (!kvfuzz::literals(out, after))
                kvfuzz::found("the mapped text no longer reads as SQL", sql + QStringLiteral("\n=>\n") + out);
            if (!onlyMasksAdded(before, after))
                kvfuzz::found("a string literal changed in the mapping", sql + QStringLiteral("\n=>\n") + out);
        }
    }
    const qsizetype bar = sql.indexOf(QLatin1Char('|'));
    if (bar >= 0) {
        try {
            const QString date = kv::oracleToDate(sql.left(bar), sql.mid(bar + 1));
            if (!date.isNull() && date.size() != 19)
                kvfuzz::found("to_date gave a date of another form", date);
        } catch (const kv::Error &) {
        }
    }
    return 0;
}
