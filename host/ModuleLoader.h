#pragma once

#include <QString>

#include "hostapi/HostInterface.h"

namespace kv {

class ServerConnection;

// The module library, loaded with dlopen and reached through its one exported function exec.
// Loading runs the module's start-up, which copies the host's global datasets: the main
// window and its global lists must exist before load() is called. The library stays loaded
// until the loader is destroyed, which must happen after the module's windows are gone.
class ModuleLoader {
public:
    ModuleLoader();
    ~ModuleLoader();
    ModuleLoader(const ModuleLoader &) = delete;
    ModuleLoader &operator=(const ModuleLoader &) = delete;

    // libKorvane.so in the program's folder.
    static QString defaultPath();

    // Loads the library and finds exec; throws kv::Error with the loader's reason.
    void load(const QString &path = defaultPath());
    bool isLoaded() const { return m_exec != nullptr; }
    QString path() const { return m_path; }

    // Calls exec with the application, the primary screen, the connection as element 0 of the
    // argument array and the window string (name plus rights code) in GBK. Throws kv::Error
    // when the library is not loaded or the string cannot be written in GBK.
    void exec(const QString &nameAndRights, ServerConnection *connection) const;

private:
    void *m_handle = nullptr;
    ExecFunction m_exec = nullptr;
    QString m_path;
};

} // namespace kv
