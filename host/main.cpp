#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "DemoData.h"
#include "DemoDataCenter.h"
#include "HostIcon.h"
#include "HostLocale.h"
#include "DemoDataQueries.h"
#include "data/TextCollation.h"
#include "HostMainWindow.h"
#include "HostSettings.h"
#include "ModuleLoader.h"
#include "PriceService.h"
#include "ServerLogin.h"
#include "ServerSetup.h"
#include "SiteReferenceWindow.h"
#include "server/ServerConnection.h"
#include "ui/Dialogs.h"
#include "util/Error.h"
#include "util/WorkstationFolders.h"

namespace {

void printErr(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Scripted runs (--quit) cannot wait for a person: every message goes to standard error and
// is answered with its default button. Failures are counted for the exit status.
class ConsoleDialogs : public kv::Dialogs {
public:
    int failures = 0;
    Button ask(const Message &m) override
    {
        if (m.icon == Icon::Stop || m.icon == Icon::Error)
            ++failures;
        printErr(QStringLiteral("[%1] %2").arg(m.caption, m.text));
        return m.defaultButton;
    }
};

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0) {
            std::fputs(kv::hostUsage().toLocal8Bit().constData(), stdout);
            return 0;
        }
    }
    // Without a display Qt would stop the program with a terse message of its own.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        bool platformArg = false;
        for (int i = 1; i < argc; ++i)
            platformArg = platformArg || qstrcmp(argv[i], "-platform") == 0;
        if (!platformArg) {
            printErr(QStringLiteral(
                "korvane-host: no display is available. Run it under a virtual display, e.g.\n"
                "  xvfb-run -a -s \"-screen 0 1600x1000x24\" korvane-host --demo\n"
                "or without one: QT_QPA_PLATFORM=offscreen korvane-host --demo --screenshot shot.png --quit"));
            return 1;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvane-host"));
    QApplication::setWindowIcon(kv::hostIcon());
    kv::installChineseQtTranslations(app);

    const kv::HostOptions options = kv::parseHostOptions(QApplication::arguments().mid(1));
    if (!options.errors.isEmpty()) {
        printErr(options.errors.join(QLatin1Char('\n')));
        printErr(kv::hostUsage());
        return 2;
    }
    std::shared_ptr<ConsoleDialogs> console;
    if (options.quit) {
        console = std::make_shared<ConsoleDialogs>();
        kv::Dialogs::install(console);
    }

    // Declared in this order so that they go in the reverse one: the main window (and with it
    // the module's windows) first, then the module, the price service and the server last.
    std::unique_ptr<kv::ServerConnection> server;
    kv::PriceService prices;
    kv::ModuleLoader module;
    std::unique_ptr<kv::HostMainWindow> window;

    try {
        QString settingsPath = options.configPath.isEmpty() ? QString() : QFileInfo(options.configPath).absoluteFilePath();
        QString workDir;
        if (options.demo) {
            workDir = options.workDir.isEmpty() ? QDir(kv::WorkstationFolders::dataBase()).filePath(QStringLiteral("demo"))
                                                : QDir(options.workDir).absolutePath();
            // Only the workspace's own files go: the folder may be one the user keeps other
            // things in.
            if (options.fresh) {
                const QDir dir(workDir);
                const QString db = QString::fromLatin1(kv::HostSettings::kDefaultDatabase);
                for (const QString &name : {QString::fromLatin1(kv::HostSettings::kFileName), db,
                                            db + QStringLiteral("-wal"), db + QStringLiteral("-shm"),
                                            db + QStringLiteral("-journal")})
                    QFile::remove(dir.filePath(name));
            }
            if (!QDir().mkpath(workDir))
                throw kv::Error(QStringLiteral("无法建立演示工作目录 %1").arg(workDir));
            if (settingsPath.isEmpty())
                settingsPath = QDir(workDir).filePath(QString::fromLatin1(kv::HostSettings::kFileName));
            if (!QFileInfo::exists(settingsPath)) {
                kv::HostSettings demo;
                kv::DemoData::applyLogin(demo);
                demo.save(settingsPath);
            }
        } else if (settingsPath.isEmpty()) {
            settingsPath = kv::HostSettings::defaultPath();
            // A first start leaves the defaults in the workstation's settings file, to be edited.
            if (!QFileInfo::exists(settingsPath)) {
                QDir().mkpath(QFileInfo(settingsPath).absolutePath());
                kv::HostSettings().save(settingsPath);
            }
        } else if (!QFileInfo::exists(settingsPath)) {
            throw kv::Error(QStringLiteral("设置文件 %1 不存在").arg(settingsPath));
        }

        kv::HostSettings settings = kv::HostSettings::load(settingsPath);
        if (options.demo) {
            // A settings file that only names the server (a shared one) logs in as the demo's clerk.
            if (settings.site.isEmpty())
                kv::DemoData::applyLogin(settings);
            settings.useDemoWorkspace(workDir);
        }
        if (options.demo && options.demoLogin == QLatin1String("center"))
            kv::applyDemoCenterLogin(settings);
        kv::setTextCollationLocale(QLocale(settings.locale.isEmpty() ? QStringLiteral("zh_CN") : settings.locale));
        server = kv::openServer(settings);
        // A shared server says who is working where, and the demo is its owner's alone.
        if (settings.postgresServer())
            kv::takeLoginFromServer(settings, kv::readServerLogin(*server), {options.demo, options.bulkRows > 0});
        if (options.demo && !kv::DemoData::isPopulated(*server))
            kv::DemoData::populate(*server, QDateTime::currentDateTime());
        if (options.demo && options.bulkRows > 0)
            kv::addBulkBigGoods(*server, options.bulkRows, QDateTime::currentDateTime());
        prices.load(*server);
        prices.makeCurrent();

        // The module copies the global datasets while it loads: the window and its lists first.
        window = std::make_unique<kv::HostMainWindow>();
        window->setSettings(settings);
        window->setServer(server.get());
        window->publishLogin(settings, kv::PriceService::table());
        window->loadSiteDataSets(*server);
        window->show();
    } catch (...) {
        kv::Dialogs::showCurrentError();
        return 1;
    }

    try {
        module.load();
        window->setModule(&module);
    } catch (...) {
        kv::Dialogs::showCurrentError();
    }

    int exitCode = 0;
    QTimer::singleShot(0, window.get(), [&] {
        for (const QString &name : options.openNames)
            window->openModuleWindow(name);
        if (options.openReference) {
            if (kv::SiteReferenceWindow *reference = window->openSiteReference()) {
                try {
                    reference->sortByFields(options.sortReference);
                } catch (...) {
                    kv::Dialogs::showCurrentError();
                }
            }
        }
        // Several windows asked for at once are meant to be seen together.
        if (window->moduleWindows().size() + (window->siteReferenceWindow() ? 1 : 0) > 1)
            window->mdiArea()->tileSubWindows();
        if (options.query)
            window->runQuery();
        if (!options.exportPath.isEmpty()) {
            const QString path = QFileInfo(options.exportPath).absoluteFilePath();
            try {
                if (window->exportSearchGrid(path)) {
                    std::printf("%s\n", qPrintable(QStringLiteral("已导出：%1").arg(QDir::toNativeSeparators(path))));
                    std::fflush(stdout);
                } else {
                    printErr(QStringLiteral("导出已取消，没有写入 %1").arg(QDir::toNativeSeparators(path)));
                    exitCode = 1;
                }
            } catch (...) {
                kv::Dialogs::showCurrentError();
                exitCode = 1;
            }
        }
        if (options.screenshotPath.isEmpty() && !options.quit)
            return;
        // Give the windows a moment to lay themselves out and paint before the picture.
        QTimer::singleShot(600, window.get(), [&] {
            if (!options.screenshotPath.isEmpty()) {
                QApplication::processEvents();
                const QPixmap shot = window->grab();
                if (shot.isNull() || !shot.save(options.screenshotPath, "PNG")) {
                    printErr(QStringLiteral("无法保存截图 %1").arg(options.screenshotPath));
                    exitCode = 1;
                }
            }
            if (options.quit) {
                QList<QWidget *> shown = window->moduleWindows();
                if (window->siteReferenceWindow())
                    shown.prepend(window->siteReferenceWindow());
                for (QWidget *w : shown)
                    std::printf("%s\n", qPrintable(QStringLiteral("已打开：%1").arg(w->windowTitle())));
                std::fflush(stdout);
                if (exitCode == 0 && console && console->failures > 0)
                    exitCode = 3;
                window->close();
                QApplication::quit();
            }
        });
    });

    const int rc = app.exec();
    window.reset();
    return exitCode != 0 ? exitCode : rc;
}
