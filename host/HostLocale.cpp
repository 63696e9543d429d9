#include "HostLocale.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>

namespace kv {

QTranslator *installChineseQtTranslations(QCoreApplication &app)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    auto *translator = new QTranslator(&app);
    if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

QString csvExportSuggestedPath(const QString &title, const QDateTime &at)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString base = title.isEmpty() ? QStringLiteral("导出") : title;
    return QDir(folder).filePath(base + QLatin1Char('_') + at.toString(QStringLiteral("yyyyMMdd_hhmmss")) +
                                 QStringLiteral(".csv"));
}

} // namespace kv
