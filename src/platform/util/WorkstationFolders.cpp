/*
 * Works out where a workstation's settings and data folders are. resolve() holds the whole choice
 * as a pure function of its inputs; current() feeds it this process's program folder, its
 * writability, the environment variable and the XDG homes.
 */
#include "util/WorkstationFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <unistd.h>

namespace kv {

WorkstationFolders::Places WorkstationFolders::resolve(const QString &programFolder, bool programWritable,
                                                       const QString &override, const QString &configHome,
                                                       const QString &dataHome)
{
    if (!override.trimmed().isEmpty()) {
        // A relative override is made absolute against the working folder and cleaned, so "./ws/"
        // becomes a plain absolute path; besideProgram stays false even if it names the program
        // folder.
        const QString forced = QDir::cleanPath(QDir(override.trimmed()).absolutePath());
        return {forced, forced, false};
    }
    if (programWritable)
        return {programFolder, programFolder, true};
    return {QDir(configHome).filePath(QStringLiteral("korvane")), QDir(dataHome).filePath(QStringLiteral("korvane")),
            false};
}

WorkstationFolders::Places WorkstationFolders::current()
{
    const QString program = QCoreApplication::applicationDirPath();
    // access() asks whether this process may write the folder.
    return resolve(program, ::access(QFile::encodeName(program).constData(), W_OK) == 0,
                   qEnvironmentVariable("KORVANE_WORKSTATION_DIR"),
                   QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                   QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

} // namespace kv
