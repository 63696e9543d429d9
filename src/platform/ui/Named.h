#pragma once

#include <QString>

namespace kv {

// A control under its component name, as tests and the host find it.
template <typename T>
T *named(T *object, const char *name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

} // namespace kv
