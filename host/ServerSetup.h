#pragma once

#include <memory>

#include "server/OracleDialect.h"

namespace kv {

class ServerConnection;
struct HostSettings;

// The embedded server: creates its tables where they are missing, the module's and the host's
// own (the tariff); the scripts are part of the program, not read from the source tree.
// PostgreSQL: creates nothing (the host runs as a clerk, and clerks create nothing); a server
// that lacks a table, the collation or the clerks' rights is reported with what is missing and
// the owner's command that sets it up.
void installServerSchema(ServerConnection &server, SqlEngine engine = SqlEngine::Sqlite);

// What a shared server lacks of the three scripts' objects (tables, the collation, the clerks'
// rights), by name; empty when it is set up.
QStringList missingServerObjects(ServerConnection &server);

// The server the settings name, its schema in place. A PostgreSQL server not on this machine is
// reached with its certificate checked (sslmode=verify-full) unless the connection string says
// sslmode itself. Throws kv::Error for a server that cannot be opened; the message never holds a
// password.
std::unique_ptr<ServerConnection> openServer(const HostSettings &settings);

} // namespace kv
