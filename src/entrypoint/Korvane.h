#pragma once

// The library's load and unload handlers. The host loads the module after its main window
// exists; when the library is loaded earlier (linked into a program before its QApplication is
// built), loading waits for the first exec.

namespace kv {

// Creates dm_BasicData, then dm_GlobalData (which copies the host's site datasets), then the
// settings-storage manager, and resets the remembered positions of the host lookups. Errors of
// the data modules' creation handlers are shown by the standard error display and loading goes
// on. Does nothing when already loaded.
void moduleLoad();

// Frees dm_BasicData, dm_GlobalData and the settings-storage manager. Open windows are left
// alone: they belong to the host's main window. Does nothing when not loaded.
void moduleUnload();

bool moduleLoaded();

} // namespace kv

// Exported for hosts that unload the module explicitly while their QApplication still lives
// (the library's destructor runs the same handler when the library is detached).
extern "C" __attribute__((visibility("default"))) void korvaneUnload();
