#pragma once

#include <QString>

#include "util/platform_export.h"

namespace kv {

// How a workstation reaches a shared PostgreSQL server that is not on this machine: over TLS,
// with the server's certificate checked against the trusted certificate authority and the
// server's name (libpq's sslmode=verify-full; its root certificate is
// ~/.postgresql/root.crt unless sslrootcert= names another). A connection string that says
// sslmode itself keeps what it says; a server on this machine (a Unix socket, localhost, a
// loopback address, this machine's own name) is left as it is. The hosts are those the string
// names, or the PGHOST/PGHOSTADDR environment libpq reads when it names none. A string libpq
// cannot read is returned unchanged, for libpq to report.
KV_PLATFORM_EXPORT QString withVerifiedServer(const QString &connection);

// Whether libpq would reach every server the connection names on this machine.
KV_PLATFORM_EXPORT bool connectsToThisMachine(const QString &connection);

} // namespace kv
