/*
 * Builds the module's server-side data module. The socket settings start from built-in defaults
 * and are then overridden key by key from the [temp] section of the module's ini file. Three named
 * scratch command datasets are created as children and stay unconnected until adoptHostConnection
 * points all three at the host's connection.
 */
#include "module/udm_BasicData.h"

#include "data/ClientDataSet.h"
#include "module/IniPropStorage.h"
#include "ui/Dialogs.h"
#include "util/IniFile.h"

namespace kv {

Tdm_BasicData *dm_BasicData = nullptr;

namespace {

// Returns a fresh set of defaults. It seeds the ini reads and also replaces them wholesale when
// reading fails, so a read that throws partway never leaves file values mixed with defaults.
SocketConnectionSettings defaultSettings()
{
    SocketConnectionSettings s;
    s.ServerGUID = QStringLiteral("{BC5C4BED-0B86-46A0-ACD7-B03EAF3608BE}");
    s.ServerName = QStringLiteral("ScktSrvr.Pooler8866");
    s.Port = 8866;
    s.LoginUser = QStringLiteral("QX");
    s.LoginPassword = QStringLiteral("Hermosa");
    return s;
}

ClientDataSet *commandDataSet(QObject *owner, const char *name)
{
    // Parented to the data module, so the dataset is deleted with it.
    auto *cds = new ClientDataSet(owner);
    cds->setObjectName(QLatin1String(name));
    return cds;
}

} // namespace

Tdm_BasicData::Tdm_BasicData(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dm_BasicData"));
    temp = defaultSettings();
    comm = commandDataSet(this, "comm");
    comm1 = commandDataSet(this, "comm1");
    comm2 = commandDataSet(this, "comm2");

    try {
        const IniFile ini(moduleIniFileName());
        const QString section = QStringLiteral("temp");
        // Each read passes the current value as its fallback, so a key the file lacks keeps its
        // default.
        temp.ServerGUID = ini.readString(section, QStringLiteral("ServerGUID"), temp.ServerGUID);
        temp.ServerName = ini.readString(section, QStringLiteral("ServerName"), temp.ServerName);
        temp.Port = ini.readInteger(section, QStringLiteral("Port"), temp.Port);
        temp.LoginUser = ini.readString(section, QStringLiteral("LoginUser"), temp.LoginUser);
        temp.LoginPassword =
            ini.readString(section, QStringLiteral("LoginPassword"), temp.LoginPassword);
    } catch (...) {
        // An unreadable settings file leaves the defaults; the error names the file, never a value.
        temp = defaultSettings();
        Dialogs::showCurrentError();
    }
}

Tdm_BasicData::~Tdm_BasicData() = default;

void Tdm_BasicData::adoptHostConnection(ServerConnection *connection)
{
    // Passing the recorded pointer again returns early and re-points nothing; a null connection is
    // recorded and handed to all three datasets like any other.
    if (connection == HostConnection)
        return;
    HostConnection = connection;
    comm->setRemoteServer(connection);
    comm1->setRemoteServer(connection);
    comm2->setRemoteServer(connection);
}

} // namespace kv
