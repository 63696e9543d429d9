#pragma once

#include <QString>
#include <optional>

#include "HostSettings.h"

namespace kv {

class ServerConnection;

// A clerk as a shared server's clerk table has it: the employee, the site, the owner site and
// finance center the site's row gives, whether the site is a transfer center, and the rights code.
struct ServerClerk {
    QString login;
    QString employeeName;
    QString employeeCode;
    QString site;
    QString ownerSite;
    QString financeCenter;
    QString rightsCode;
    ClerkRole role = ClerkRole::Site;
};

// Who the connection's login is on a shared server: the database's owner (who sets the server up
// and may seed the demo), and its clerk row, if it has one.
struct ServerLogin {
    QString login;
    bool owner = false;
    std::optional<ServerClerk> clerk;
};

// Asks the server (PostgreSQL with the rights script run). Throws kv::Error when it cannot say.
ServerLogin readServerLogin(ServerConnection &server);

// The start-up on a shared server, decided from who the login is:
// - --demo, --demo=center and --bulk-rows only for the database's owner;
// - otherwise the login must be a clerk: its values replace the settings' login values and its
//   rights code stands for every window. A [Login] value in the file that names another
//   employee, site or finance center is refused (the server decides who is working where, a
//   file that says otherwise was either left over or edited). Empty values are fine.
// Throws kv::Error with the message the clerk sees.
struct StartOptions {
    bool demo = false;
    bool bulkRows = false;
};
void takeLoginFromServer(HostSettings &settings, const ServerLogin &login, const StartOptions &options);

} // namespace kv
