#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <optional>

#include "ui/ProgressWindow.h"

class QWidget;

namespace kv {

// Told how far a long export or print has come (rows done of all); answers false to stop it.
using ExportProgress = std::function<bool(int done, int total)>;

enum class GridExportFormat { Csv, Xlsx, Pdf };

// The format a file name asks for by its extension (.csv, .xlsx, .pdf, any letter case).
std::optional<GridExportFormat> exportFormatOf(const QString &path);
QString exportSuffix(GridExportFormat format); // "csv", "xlsx", "pdf"

// The name with the characters no file name may hold (\ / : * ? " < > | and control
// characters) taken out, and no leading or trailing blanks or dots; "导出" when nothing is left.
QString safeFileName(const QString &name);

// Where a save dialog starts: the user's documents folder (the home folder when there is none),
// with the window's caption, the day and the extension: "中心大货查询_20240615.xlsx".
QString exportSuggestedPath(const QString &caption, const QDate &day, GridExportFormat format);

// Writes a file through a temporary one beside it, so that the file at `path` is either what it
// was or the whole new file: `write` gets the temporary file's name and answers whether it
// finished; the temporary file then replaces `path`, or is removed when `write` stopped or
// threw. Throws kv::Error ("无法写入文件 …") when the folder takes no file or the rename fails.
// Returns false when `write` stopped.
bool writeFileReplacing(const QString &path, const std::function<bool(const QString &temporaryPath)> &write);

// The progress window over an export or print of many rows: shown from kFromRows rows on, with
// a cancel button, stepped every kRowsPerStep rows (each step redraws it), and finished on every
// way out. Lists shorter than kFromRows get no window and are never stopped.
class ExportProgressWindow {
public:
    static constexpr int kFromRows = 2000;
    static constexpr int kRowsPerStep = 250;

    // The owner is disabled while the window is open (the host's main window, or the dialog in
    // front of it).
    ExportProgressWindow(QWidget *owner, const QString &caption, int rows);
    // The hook to hand to the export: steps the window, false once the user cancelled.
    ExportProgress hook();
    bool cancelled() const { return m_run && m_run->cancelled(); }

private:
    std::optional<ProgressRun> m_run;
    QString m_caption;
    int m_lastStep = 0;
};

} // namespace kv
