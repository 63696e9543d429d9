#pragma once

// Shared by the fuzz targets: turning fuzzer bytes into text, and reading SQL string literals.

#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

#include "staging/StagingSql.h"
#include "util/Error.h"

namespace kvfuzz {

inline QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Stops the run with the finding on stderr; libFuzzer keeps the input that caused it.
[[noreturn]] inline void found(const char *what, const QString &detail)
{
    QString shown = detail.left(2000);
    shown.replace(QChar(0), QStringLiteral("\\0"));
    std::fprintf(stderr, "FOUND: %s\n%s\n", what, shown.toUtf8().constData());
    std::abort();
}

// The values of the string literals of an SQL text, in order; nothing when it does not read.
inline bool literals(const QString &sql, QStringList &out)
{
    out.clear();
    try {
        for (const kv::staging::Token &t : kv::staging::tokenize(sql))
            if (t.kind == kv::staging::Token::String)
                out << t.text.mid(1, t.text.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
        return true;
    } catch (const kv::Error &) {
        return false;
    }
}

} // namespace kvfuzz
