#pragma once

#include <QString>

#include "util/platform_export.h"

namespace kv {

// Where a workstation keeps its own files: the settings (korvane-host.ini, WindowsIni/) and the
// data (LocalData/, the demo workspace). A program folder the user may write to keeps them
// beside the program, as workstations always had them; an installed program's folder is not
// the user's, and they move below the user's XDG config and data folders with the same names
// and layout. KORVANE_WORKSTATION_DIR names one folder for both (tests give every run its own).
class KV_PLATFORM_EXPORT WorkstationFolders {
public:
    struct Places {
        QString settings;
        QString data;
        bool besideProgram = false;
    };
    // The rule itself, from what the machine says.
    static Places resolve(const QString &programFolder, bool programWritable, const QString &override,
                          const QString &configHome, const QString &dataHome);
    // The places of this process.
    static Places current();

    static QString settingsBase() { return current().settings; }
    static QString dataBase() { return current().data; }
    static bool besideProgram() { return current().besideProgram; }
};

} // namespace kv
