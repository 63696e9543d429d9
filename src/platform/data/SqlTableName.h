#pragma once

#include <QString>

#include "util/platform_export.h"

namespace kv {

// The table named in the FROM clause of a select at the outermost level (sub-selects, string
// literals and comments are skipped); empty when there is none.
KV_PLATFORM_EXPORT QString outerTableName(const QString &select);

} // namespace kv
