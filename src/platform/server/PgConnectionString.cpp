/*
 * Decides whether a libpq connection string reaches only this machine and, when it does not and
 * says nothing of sslmode, adds sslmode=verify-full. parse reads the string with libpq's own
 * parser and gathers sslmode and every host and hostaddr entry. onThisMachine judges one entry,
 * connectsToThisMachine requires all of them to pass, and withVerifiedServer uses both.
 */
#include "server/PgConnectionString.h"

#include <libpq-fe.h>

#include <QStringList>
#include <QSysInfo>
#include <optional>

namespace kv {

namespace {

struct Parsed {
    QString sslmode;
    QStringList hosts; // host and hostaddr entries, as written
};

std::optional<Parsed> parse(const QString &connection)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(connection.toUtf8().constData(), &error);
    PQfreemem(error);
    if (!options)
        return std::nullopt;
    Parsed p;
    QString host, hostaddr;
    for (const PQconninfoOption *o = options; o->keyword; ++o) {
        const QString value = o->val ? QString::fromUtf8(o->val) : QString();
        if (qstrcmp(o->keyword, "sslmode") == 0)
            p.sslmode = value.trimmed();
        else if (qstrcmp(o->keyword, "host") == 0)
            host = value;
        else if (qstrcmp(o->keyword, "hostaddr") == 0)
            hostaddr = value;
    }
    PQconninfoFree(options);
    // Named nowhere in the string: libpq takes the environment's.
    if (host.isEmpty() && hostaddr.isEmpty()) {
        host = qEnvironmentVariable("PGHOST");
        hostaddr = qEnvironmentVariable("PGHOSTADDR");
    }
    for (const QString &list : {host, hostaddr})
        for (const QString &h : list.split(QLatin1Char(',')))
            p.hosts << h.trimmed();
    return p;
}

bool onThisMachine(const QString &host)
{
    if (host.isEmpty() || host.startsWith(QLatin1Char('/')) || host.startsWith(QLatin1Char('@')))
        return true; // a Unix socket (an empty name: libpq's default socket)
    const QString h = host.toLower();
    if (h == QLatin1String("localhost") || h.endsWith(QLatin1String(".localhost")) || h == QLatin1String("::1") ||
        h.startsWith(QLatin1String("127.")) || h == QLatin1String("0:0:0:0:0:0:0:1"))
        return true;
    const QString self = QSysInfo::machineHostName().toLower();
    // Own name "ws7" matches "ws7" and "ws7.lan", but not "ws70".
    return !self.isEmpty() && (h == self || h.startsWith(self + QLatin1Char('.')));
}

} // namespace

bool connectsToThisMachine(const QString &connection)
{
    const std::optional<Parsed> p = parse(connection);
    // A string libpq cannot read counts as not local.
    if (!p)
        return false;
    for (const QString &h : p->hosts)
        if (!onThisMachine(h))
            return false;
    return true;
}

QString withVerifiedServer(const QString &connection)
{
    const std::optional<Parsed> p = parse(connection);
    if (!p || !p->sslmode.isEmpty() || connectsToThisMachine(connection))
        return connection;
    const QString text = connection.trimmed();
    if (text.startsWith(QLatin1String("postgresql://")) || text.startsWith(QLatin1String("postgres://"))) {
        const int fragment = int(text.indexOf(QLatin1Char('#')));
        const QString head = fragment < 0 ? text : text.left(fragment);
        return head + (head.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
               QStringLiteral("sslmode=verify-full");
    }
    // Keyword form: one more key=value pair after the trimmed text.
    return text + QStringLiteral(" sslmode=verify-full");
}

} // namespace kv
