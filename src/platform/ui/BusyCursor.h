#pragma once

#include "util/platform_export.h"

namespace kv {

// The screen cursor by number, as the windows set it around server writes.
enum ScreenCursor : int {
    CursorDefault = 0,
    CursorBusy = 102,
};

// Sets the application's cursor: CursorBusy shows the wait cursor over every window, any other
// number the normal cursors. Setting the same number twice changes nothing, so one
// setScreenCursor(CursorDefault) always returns to the normal cursors.
KV_PLATFORM_EXPORT void setScreenCursor(int cursor);
KV_PLATFORM_EXPORT int screenCursor();

// Shows the busy cursor for its lifetime and puts back the cursor that was set before,
// also when the work in between throws.
class KV_PLATFORM_EXPORT BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    int m_previous;
};

} // namespace kv
