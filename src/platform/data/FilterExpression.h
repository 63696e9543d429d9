#pragma once

#include <QString>
#include <memory>

#include "data/FieldDef.h"

namespace kv {

// The filter texts a client dataset takes: comparisons (= <> < > <= >=) of field names, quoted
// texts and numbers, "is null" / "is not null", joined with and / or / not and parentheses.
// "1=1" passes every row. An unparsable text or an unknown field raises kv::Error.
class KV_PLATFORM_EXPORT FilterExpression {
public:
    explicit FilterExpression(const QString &text);
    ~FilterExpression();
    bool accepts(const FieldDefs &defs, const Row &row) const;

    struct Node;

private:
    std::shared_ptr<Node> m_root;
};

} // namespace kv
