#pragma once

#include <memory>

namespace kv {

class ServerConnection;
class SqliteServer;
struct HostSettings;

// Creates the server's tables where they are missing: the module's tables and the host's own
// (the tariff). The scripts are part of the program, not read from the source tree.
void installServerSchema(SqliteServer &server);

// The server the settings name, its schema in place. Throws kv::Error for a server type this
// host cannot open.
std::unique_ptr<ServerConnection> openServer(const HostSettings &settings);

} // namespace kv
