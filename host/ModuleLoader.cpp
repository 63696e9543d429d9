/*
 * Wraps one dynamically loaded library. load() opens it with dlopen and resolves its exec symbol,
 * and it stores the handle, function and path only after both steps succeed, so a failed load
 * leaves the loader unloaded. exec() converts the window string to GBK and passes the application,
 * the primary screen and the connection to that function. The destructor closes the handle.
 */
#include "ModuleLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <dlfcn.h>

#include "util/Error.h"
#include "util/Gbk.h"

namespace kv {

ModuleLoader::ModuleLoader() = default;

ModuleLoader::~ModuleLoader()
{
    if (m_handle)
        dlclose(m_handle);
}

QString ModuleLoader::defaultPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libKorvane.so"));
}

void ModuleLoader::load(const QString &path)
{
    if (m_handle)
        throw Error(QStringLiteral("模块已经加载：%1").arg(m_path));
    const QByteArray file = QFile::encodeName(path);
    void *handle = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw Error(QStringLiteral("无法加载模块 %1：%2").arg(path, QString::fromLocal8Bit(dlerror())));
    // Clears any pending dlerror text so that the dlerror read after dlsym reports only the
    // lookup's own failure.
    dlerror();
    void *symbol = dlsym(handle, "exec");
    if (!symbol) {
        const QString reason = QString::fromLocal8Bit(dlerror());
        // The handle is closed before throwing, so a library without exec is not kept open.
        dlclose(handle);
        throw Error(QStringLiteral("模块 %1 没有导出 exec：%2").arg(path, reason));
    }
    m_handle = handle;
    m_exec = reinterpret_cast<ExecFunction>(symbol);
    m_path = path;
}

void ModuleLoader::exec(const QString &nameAndRights, ServerConnection *connection) const
{
    if (!m_exec)
        throw Error(QStringLiteral("模块尚未加载"));
    const QByteArray name = toGbk(nameAndRights);
    const quintptr args[1] = {reinterpret_cast<quintptr>(connection)};
    QObject *screen = QGuiApplication::primaryScreen();
    m_exec(QCoreApplication::instance(), screen, args, 0, name.constData());
}

} // namespace kv
