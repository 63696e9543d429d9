#pragma once

#include <QIcon>

namespace kv {

// The program's icon: the parcel on blue of packaging/korvane-host.svg, drawn at the sizes a
// title bar, a task bar and a window list ask for (no image-format plug-in needed).
QIcon hostIcon();

} // namespace kv
