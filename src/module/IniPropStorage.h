#pragma once

#include <QString>

namespace kv {

// The module's settings-storage manager: names the ini file that the grid frames keep their
// column layouts in. One instance lives from load to unload (moduleStorageManager()).
class IniPropStorageMan {
public:
    const QString &iniFileName() const { return m_iniFileName; }
    void setIniFileName(const QString &path) { m_iniFileName = path; }

private:
    QString m_iniFileName;
};

// "<program folder>/WindowsIni/Korvane.ini", the program folder being the host executable's.
QString moduleIniFileName();

// The manager the module's load creates; null before load and after unload.
IniPropStorageMan *moduleStorageManager();
// Load and unload hand it over here (it belongs to them).
void setModuleStorageManager(IniPropStorageMan *manager);

// The property storage of a boot window. It stores no properties of its own in this module;
// it only ties the window to the module's storage manager, which the window's frames use.
class PropStorage {
public:
    IniPropStorageMan *storageManager() const { return m_manager; }
    void setStorageManager(IniPropStorageMan *manager) { m_manager = manager; }
    bool active() const { return false; }

private:
    IniPropStorageMan *m_manager = nullptr;
};

} // namespace kv
