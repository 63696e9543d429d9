#pragma once

#include "entry/BigGoodsRules.h"
#include "ui/Dialogs.h"
#include "util/Error.h"

namespace kv {

// Shows a refusal of the entry rules as both entry windows show it: input errors and notices
// in a message box with their icon, errors through the standard error display.
inline void showEntryRefusal(const EntryRefusal &r)
{
    switch (r.severity) {
    case EntrySeverity::Error:
        Dialogs::showError(Error(r.text));
        break;
    case EntrySeverity::Warning:
        Dialogs::show(r.text, r.caption, Dialogs::Icon::Warning);
        break;
    case EntrySeverity::Information:
        Dialogs::show(r.text, r.caption, Dialogs::Icon::Information);
        break;
    }
}

} // namespace kv
