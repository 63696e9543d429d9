/*
 * Keeps the module-wide storage-manager pointer that load and unload set, and builds the settings
 * file path under the workstation settings base.
 */
#include "module/IniPropStorage.h"

#include "util/WorkstationFolders.h"

namespace kv {

namespace {

IniPropStorageMan *g_storageManager = nullptr;

} // namespace

QString moduleIniFileName()
{
    return WorkstationFolders::settingsBase() + QStringLiteral("/WindowsIni/Korvane.ini");
}

IniPropStorageMan *moduleStorageManager() { return g_storageManager; }

void setModuleStorageManager(IniPropStorageMan *manager) { g_storageManager = manager; }

} // namespace kv
