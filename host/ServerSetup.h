#pragma once

#include <memory>

#include "server/OracleDialect.h"

namespace kv {

class ServerConnection;
struct HostSettings;

// Creates the server's tables where they are missing: the module's tables and the host's own
// (the tariff), in the engine's form. The scripts are part of the program, not read from the
// source tree. On PostgreSQL they run only when a table is missing, so clerks' logins need no
// right to create tables once the database owner has run them; a missing table that cannot be
// created is reported with what to run.
void installServerSchema(ServerConnection &server, SqlEngine engine = SqlEngine::Sqlite);

// The server the settings name, its schema in place. Throws kv::Error for a server that cannot
// be opened; the message never holds a password.
std::unique_ptr<ServerConnection> openServer(const HostSettings &settings);

} // namespace kv
