/*
 * Picks an export format from a file's extension, builds a suggested save path from a caption and
 * a day, and writes files through a temporary file beside the target. That temporary file replaces
 * the target only when the writer reports success. ExportProgressWindow opens a cancellable
 * progress window only for long row counts. Its hook is the callback handed to exporters: it steps
 * the window at intervals and reports cancellation back. The hook captures the window object, so
 * that object must outlive every call of the hook.
 */
#include "GridExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "util/Error.h"

namespace kv {

std::optional<GridExportFormat> exportFormatOf(const QString &path)
{
    // QFileInfo::suffix takes the text after the last dot, so "a.tar.CSV" gives "csv" once
    // lowered. A name without a dot gives an empty suffix and so nullopt.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv"))
        return GridExportFormat::Csv;
    if (suffix == QLatin1String("xlsx"))
        return GridExportFormat::Xlsx;
    if (suffix == QLatin1String("pdf"))
        return GridExportFormat::Pdf;
    return std::nullopt;
}

QString exportSuffix(GridExportFormat format)
{
    switch (format) {
    case GridExportFormat::Csv:
        return QStringLiteral("csv");
    case GridExportFormat::Xlsx:
        return QStringLiteral("xlsx");
    case GridExportFormat::Pdf:
        return QStringLiteral("pdf");
    }
    // Reached only for a value outside the three enumerators, and then gives an empty suffix.
    return {};
}

QString safeFileName(const QString &name)
{
    static const QString refused = QStringLiteral("\\/:*?\"<>|");
    QString out;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || refused.contains(c))
            continue;
        out += c;
    }
    // Leading and trailing blanks and dots are trimmed after the filtering, so " .report?. "
    // becomes "report".
    while (!out.isEmpty() && (out.front().isSpace() || out.front() == QLatin1Char('.')))
        out.remove(0, 1);
    while (!out.isEmpty() && (out.back().isSpace() || out.back() == QLatin1Char('.')))
        out.chop(1);
    // A name made only of refused characters, blanks or dots ends up empty and gets the fixed
    // fallback name.
    return out.isEmpty() ? QStringLiteral("导出") : out;
}

QString exportSuggestedPath(const QString &caption, const QDate &day, GridExportFormat format)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    // The day is written as eight digits, year then month then day, between the cleaned caption
    // and the format's extension.
    return QDir(folder).filePath(safeFileName(caption) + QLatin1Char('_') + day.toString(QStringLiteral("yyyyMMdd")) +
                                 QLatin1Char('.') + exportSuffix(format));
}

bool writeFileReplacing(const QString &path, const std::function<bool(const QString &)> &write)
{
    const QFileInfo target(path);
    // A name of its own beside the file, so the rename stays on one file system.
    QTemporaryFile temporary(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX.part").arg(target.fileName())));
    if (!temporary.open())
        throw Error(QStringLiteral("无法写入文件 %1：%2").arg(QDir::toNativeSeparators(path), temporary.errorString()));
    // Closed at once so that `write` can open the file by name itself. The object still removes
    // the file when destroyed, unless auto-removal is turned off below.
    temporary.close();
    const QString written = temporary.fileName();
    // Removed with `temporary` when the writing stops or throws.
    if (!write(written))
        return false;
    // The file keeps the permissions it had; a new one gets those of an ordinary new file, not
    // the private ones of a temporary file.
    const QByteArray finalName = QFile::encodeName(target.absoluteFilePath());
    struct stat before {};
    mode_t mode = 0;
    if (::stat(finalName.constData(), &before) == 0) {
        mode = before.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is set to 0 and put straight back. With a
        // mask of 022, a new file gets 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(QFile::encodeName(written).constData(), mode);
    // On POSIX, rename replaces an existing target in one step, so readers see either the old file
    // or the new one.
    if (std::rename(QFile::encodeName(written).constData(), finalName.constData()) != 0)
        throw Error(QStringLiteral("无法写入文件 %1：%2")
                        .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno))));
    temporary.setAutoRemove(false); // it is the file now
    return true;
}

ExportProgressWindow::ExportProgressWindow(QWidget *owner, const QString &caption, int rows) : m_caption(caption)
{
    // Below kFromRows rows, m_run stays empty and the hook always answers true.
    if (rows >= kFromRows)
        m_run.emplace(owner, caption, QStringLiteral("正在处理 0/%1 条").arg(rows), rows, ProgressRun::Cancel::Offered);
}

ExportProgress ExportProgressWindow::hook()
{
    return [this](int done, int total) {
        if (!m_run)
            return true;
        // Steps when kRowsPerStep rows have passed since the last step, or at the end: with 2000
        // rows, at 250, 500 and so on up to 2000. The shown value is capped at total - 1, so the
        // last step shows 1999 of 2000.
        if (done - m_lastStep >= kRowsPerStep || done >= total) {
            m_lastStep = done;
            if (!m_run->cancelled())
                StepProgress(QStringLiteral("正在处理 %1/%2 条").arg(done).arg(total), qMin(done, total - 1));
        }
        return !m_run->cancelled();
    };
}

} // namespace kv
