#pragma once

#include <QString>

class QCoreApplication;
class QTranslator;

namespace kv {

// Loads Qt's own Chinese translations (the standard buttons 是/否 and 确定/取消, the file dialog)
// into the application, so the toolkit's texts match the module's. Returns the installed
// translator (owned by the application), or null when the translation files are not installed;
// the program then goes on with the toolkit's English.
QTranslator *installChineseQtTranslations(QCoreApplication &app);

} // namespace kv
