#pragma once

#include <QDateTime>
#include <QString>

class QCoreApplication;
class QTranslator;

namespace kv {

// Loads Qt's own Chinese translations (the standard buttons 是/否 and 确定/取消, the file dialog)
// into the application, so the toolkit's texts match the module's. Returns the installed
// translator (owned by the application), or null when the translation files are not installed;
// the program then goes on with the toolkit's English.
QTranslator *installChineseQtTranslations(QCoreApplication &app);

// Where the CSV export dialog starts: the user's documents folder, with a file named after the
// window and the time ("大货录单_20240520_103000.csv").
QString csvExportSuggestedPath(const QString &title, const QDateTime &at);

} // namespace kv
