#include "ServerSetup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "HostSettings.h"
#include "server/SqliteServer.h"
#include "util/Error.h"

namespace kv {

namespace {

QString resourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("程序缺少数据库脚本 %1").arg(path));
    return QString::fromUtf8(file.readAll());
}

} // namespace

void installServerSchema(SqliteServer &server)
{
    // Both scripts create only what is missing, so they run on every start.
    server.executeScript(resourceText(QStringLiteral(":/korvane-host/schema/server_schema.sql")));
    server.executeScript(resourceText(QStringLiteral(":/korvane-host/schema/host_tables.sql")));
}

std::unique_ptr<ServerConnection> openServer(const HostSettings &settings)
{
    if (settings.serverType != QLatin1String("embedded"))
        throw Error(QStringLiteral("设置中的服务器类型“%1”无法打开（可用：embedded）").arg(settings.serverType));
    const QString path = settings.databasePath();
    if (path != QLatin1String(":memory:"))
        QDir().mkpath(QFileInfo(path).absolutePath());
    auto server = std::make_unique<SqliteServer>(path);
    installServerSchema(*server);
    return server;
}

} // namespace kv
