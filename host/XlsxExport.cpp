/*
 * Writes a grid snapshot to an .xlsx workbook through libxlsxwriter, and turns captions into valid
 * sheet names. All formats are made up front, then the title row, the data rows and the footer
 * rows are written strictly top to bottom. The workbook is closed by a deleter on every early
 * exit, and by an explicit close on success so that its error can be reported.
 */
#include "XlsxExport.h"

#include <QDateTime>
#include <QDir>
#include <algorithm>
#include <memory>
#include <xlsxwriter.h>

#include "ui/GridSnapshot.h"
#include "util/Error.h"

namespace kv {

namespace {

// A cell holds at most this many characters.
constexpr int kMaxCellText = 32767;

[[noreturn]] void failed(const QString &path, const QString &why)
{
    throw Error(QStringLiteral("无法写入文件 %1：%2").arg(QDir::toNativeSeparators(path), why));
}

lxw_datetime cellDate(const QDateTime &at)
{
    const QDate d = at.date();
    const QTime t = at.time();
    // Milliseconds become the fraction of the seconds field: 12 s and 250 ms give 12.25.
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
}

uint8_t horizontal(Qt::Alignment a)
{
    // Right wins over centre when both bits are set; every other alignment is written left.
    if (a & Qt::AlignRight)
        return LXW_ALIGN_RIGHT;
    if (a & Qt::AlignHCenter)
        return LXW_ALIGN_CENTER;
    return LXW_ALIGN_LEFT;
}

// Only these types are written as numbers; bool, strings and any other type go out as the grid's
// text.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// The workbook, closed (and so written) on every way out: libxlsxwriter frees it only there.
struct WorkbookCloser {
    void operator()(lxw_workbook *book) const { workbook_close(book); }
};

} // namespace

QString xlsxSheetName(const QString &caption)
{
    // Refused characters and control characters are dropped, the rest is trimmed, one leading and
    // one trailing apostrophe are removed, and the result is cut to 31 characters. For example,
    // "'a/b'" becomes "ab"; a caption with nothing left becomes "Sheet1".
    static const QString refused = QStringLiteral("[]:*?/\\");
    QString out;
    for (const QChar c : caption)
        if (!refused.contains(c) && c.unicode() >= 0x20)
            out += c;
    out = out.trimmed();
    if (out.startsWith(QLatin1Char('\'')))
        out.remove(0, 1);
    if (out.endsWith(QLatin1Char('\'')))
        out.chop(1);
    out = out.left(31);
    return out.isEmpty() ? QStringLiteral("Sheet1") : out;
}

bool exportGridXlsx(const GridSnapshot &grid, const QString &caption, const QString &path, const ExportProgress &progress)
{
    // The lambda gets the file actually written, while errors name `path`, so a message shows the
    // target rather than the temporary name. The lambda's result is the function's result.
    return writeFileReplacing(path, [&](const QString &file) {
        const QByteArray fileName = QFile::encodeName(file);
        const QByteArray tmpdir = QFile::encodeName(QDir::tempPath());
        // Rows go out as they are written, so a list of any length takes little memory.
        lxw_workbook_options options{};
        // In constant-memory mode, libxlsxwriter flushes each row once a later row is started, so
        // cells must be written in ascending row order; the title, data and footer loops keep that
        // order.
        options.constant_memory = LXW_TRUE;
        // tmpdir is declared before the workbook, so the path it points into outlives the close
        // done by the deleter.
        options.tmpdir = const_cast<char *>(tmpdir.constData());
        lxw_workbook *raw = workbook_new_opt(fileName.constData(), &options);
        if (!raw)
            failed(path, QStringLiteral("不能建立工作簿"));
        // From here on, a throw from failed() or a stop from progress still closes and frees the
        // workbook.
        std::unique_ptr<lxw_workbook, WorkbookCloser> book(raw);

        const QByteArray title = caption.toUtf8();
        lxw_doc_properties properties{};
        properties.title = const_cast<char *>(title.constData());
        workbook_set_properties(raw, &properties);

        const QByteArray sheetName = xlsxSheetName(caption).toUtf8();
        lxw_worksheet *sheet = workbook_add_worksheet(raw, sheetName.constData());
        if (!sheet)
            failed(path, QStringLiteral("不能建立工作表"));

        lxw_format *titleFormat = workbook_add_format(raw);
        format_set_bold(titleFormat);
        format_set_bg_color(titleFormat, 0xE8E8E8);
        format_set_align(titleFormat, LXW_ALIGN_CENTER);
        lxw_format *dateFormat = workbook_add_format(raw);
        format_set_num_format(dateFormat, "yyyy-mm-dd hh:mm:ss");
        lxw_format *dayFormat = workbook_add_format(raw);
        format_set_num_format(dayFormat, "yyyy-mm-dd");
        lxw_format *checkFormat = workbook_add_format(raw);
        format_set_align(checkFormat, LXW_ALIGN_CENTER);
        QVector<lxw_format *> footerFormats;
        for (uint8_t align : {uint8_t(LXW_ALIGN_LEFT), uint8_t(LXW_ALIGN_CENTER), uint8_t(LXW_ALIGN_RIGHT)}) {
            lxw_format *f = workbook_add_format(raw);
            format_set_bold(f);
            // The colour is ARGB; the mask keeps only the RGB part that libxlsxwriter takes.
            format_set_bg_color(f, lxw_color_t(grid.footerColor().rgb() & 0xFFFFFF));
            format_set_align(f, align);
            footerFormats << f;
        }
        auto footerFormat = [&](Qt::Alignment a) {
            const uint8_t h = horizontal(a);
            return footerFormats[h == LXW_ALIGN_LEFT ? 0 : h == LXW_ALIGN_CENTER ? 1 : 2];
        };

        const int columns = grid.columnCount();
        for (int c = 0; c < columns; ++c) {
            const SnapshotColumn &col = grid.columns()[c];
            // Widths below 8 pixels are raised to 8; check columns get a centred column format.
            worksheet_set_column_pixels(sheet, lxw_col_t(c), lxw_col_t(c), uint32_t(std::max(col.width, 8)),
                                        col.kind == CellKind::Check ? checkFormat : nullptr);
        }
        // Freezes the pane below row 0, so the title row stays in view.
        worksheet_freeze_panes(sheet, 1, 0);

        auto writeText = [&](lxw_row_t r, lxw_col_t c, const QString &text, lxw_format *format) {
            // The cut counts UTF-16 units, which is done before the UTF-8 conversion.
            const QByteArray utf8 = text.left(kMaxCellText).toUtf8();
            worksheet_write_string(sheet, r, c, utf8.constData(), format);
        };

        for (int c = 0; c < columns; ++c)
            writeText(0, lxw_col_t(c), GridSnapshot::flatTitle(grid.columns()[c].title), titleFormat);

        const int rows = grid.rowCount();
        for (int r = 0; r < rows; ++r) {
            const lxw_row_t out = lxw_row_t(r + 1);
            for (int c = 0; c < columns; ++c) {
                const QVariant v = grid.value(r, c);
                // An invalid value leaves the cell unwritten.
                if (!v.isValid())
                    continue;
                const lxw_col_t col = lxw_col_t(c);
                // An invalid date or date-time falls through to the text branch.
                if (v.typeId() == QMetaType::QDateTime && v.toDateTime().isValid()) {
                    lxw_datetime at = cellDate(v.toDateTime());
                    worksheet_write_datetime(sheet, out, col, &at, dateFormat);
                } else if (v.typeId() == QMetaType::QDate && v.toDate().isValid()) {
                    lxw_datetime at = cellDate(v.toDate().startOfDay());
                    worksheet_write_datetime(sheet, out, col, &at, dayFormat);
                } else if (isNumber(v)) {
                    worksheet_write_number(sheet, out, col, v.toDouble(), nullptr);
                } else {
                    writeText(out, col, grid.text(r, c), nullptr);
                }
            }
            // A false answer from progress ends the writing; the deleter then closes the workbook.
            if (progress && !progress(r + 1, rows))
                return false;
        }

        for (int f = 0; f < grid.footerRowCount(); ++f) {
            // Footers follow the data directly: with 10 data rows, the first footer goes to sheet
            // row 11.
            const lxw_row_t out = lxw_row_t(rows + 1 + f);
            for (int c = 0; c < columns; ++c) {
                const SnapshotFooter &cell = grid.footer(f, c);
                lxw_format *format = footerFormat(cell.alignment);
                // A number takes precedence over text; an empty footer cell is still written
                // blank, so it gets the bold coloured format.
                if (cell.number)
                    worksheet_write_number(sheet, out, lxw_col_t(c), *cell.number, format);
                else if (!cell.text.isEmpty())
                    writeText(out, lxw_col_t(c), cell.text, format);
                else
                    worksheet_write_blank(sheet, out, lxw_col_t(c), format);
            }
        }

        // The workbook is released first, so that the deleter does not close it a second time and
        // the close's error can be checked.
        const lxw_error closed = workbook_close(book.release());
        if (closed != LXW_NO_ERROR)
            failed(path, QString::fromUtf8(lxw_strerror(closed)));
        return true;
    });
}

} // namespace kv
