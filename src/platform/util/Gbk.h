#pragma once

#include <QByteArray>
#include <QString>

#include "util/platform_export.h"

namespace kv {

// Text at the host boundary (the price service's arguments and results) travels in the GBK
// code page. Both directions are strict: a character that GBK cannot hold, or bytes that are
// not GBK, raise kv::Error instead of turning silently into question marks.
KV_PLATFORM_EXPORT QByteArray toGbk(const QString &text);
KV_PLATFORM_EXPORT QString fromGbk(const QByteArray &bytes);
// A zero-terminated GBK string as the C boundary hands it over; nullptr gives empty text.
KV_PLATFORM_EXPORT QString fromGbk(const char *zeroTerminated);

} // namespace kv
