// The waybill list: whatever is pasted, the IN list holds exactly the pasted lines as quoted
// literals, last line first, and nothing else.

#include <algorithm>

#include "FuzzText.h"
#include "frames/frame_InputList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString pasted = kvfuzz::text(data, size);
    const QStringList lines = kv::billCodeLines(pasted);
    for (const QString &line : lines)
        if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')))
            kvfuzz::found("a line keeps a line break", line);
    if (lines.isEmpty())
        return 0;
    const QString list = kv::billCodeInList(lines);
    QStringList values;
    if (!kvfuzz::literals(list, values))
        kvfuzz::found("the IN list does not read as SQL", list);
    QStringList expected = lines;
    std::reverse(expected.begin(), expected.end());
    for (QString &line : expected)
        line.remove(QChar(0)); // no engine takes a NUL inside statement text
    if (values != expected)
        kvfuzz::found("the IN list holds other values than the lines", list);
    // Nothing but the parentheses, the literals and the commas between them.
    const auto tokens = kv::staging::tokenize(list);
    if (tokens.size() != 2 * values.size() + 1 || !tokens.front().isPunct('(') || !tokens.back().isPunct(')'))
        kvfuzz::found("the IN list has more than literals and commas", list);
    for (qsizetype i = 2; i + 1 < tokens.size(); i += 2)
        if (!tokens[i].isPunct(','))
            kvfuzz::found("the IN list has more than literals and commas", list);
    return 0;
}
