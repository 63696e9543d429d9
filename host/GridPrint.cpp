/*
 * Paints a grid snapshot onto paged devices. printGrid lays out the pages with layoutGridForPaper
 * and sets the device's orientation and margins. For each page it then draws the header and footer
 * bands, the shaded title row, that page's data rows, the footers on the footer page and the
 * ruling. GridPainter holds the fonts, pens and column edges for one run and converts millimetres
 * through PageGeometry. exportGridPdf runs printGrid into a PDF writer inside writeFileReplacing,
 * and font families are resolved through chooseFontFamily and cached per declared name.
 */
#include "GridPrint.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include "ui/GridSnapshot.h"
#include "util/Error.h"

namespace kv {

namespace {

// Faces that write Chinese, the Song faces (as the windows declare) before the Hei ones.
const char *const kChineseFaces[] = {
    "SimSun", "NSimSun", "宋体", "新宋体", "Noto Serif CJK SC", "Source Han Serif SC", "AR PL UMing CN",
    "AR PL SungtiL GB", "Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Micro Hei", "WenQuanYi Zen Hei",
    "Droid Sans Fallback",
};

// Space kept inside each side of a cell, shrunk with the layout's scale.
constexpr double kCellPaddingMm = 0.8;
constexpr double kLineWidthMm = 0.1;
const QColor kTitleFill(0xE8, 0xE8, 0xE8);

// Band fonts are given in 96-dpi pixels, and 72/96 turns them into points, so 12 px becomes 9 pt.
double bandPoints(const PrintBand &band) { return band.fontPixels * 72.0 / 96.0; }

// The header has a criteria line only when criteria exist. Layout and painting both use this
// count, so the reserved band matches what is drawn.
int headerLines(const GridPrintHeader &header) { return header.criteria.isEmpty() ? 1 : 2; }

// Millimetres on the page to the painter's device pixels (its origin at the page's margins).
class PageGeometry {
public:
    // Points are measured from the margins' top-left corner, where a paged device puts the
    // painter's origin. The margins are therefore subtracted before millimetres are scaled by the
    // device's dots per millimetre.
    PageGeometry(const QPaintDevice &device, const QMarginsF &marginsMm)
        : m_x(device.logicalDpiX() / 25.4), m_y(device.logicalDpiY() / 25.4), m_margins(marginsMm) {}
    QPointF point(double xMm, double yMm) const { return {(xMm - m_margins.left()) * m_x, (yMm - m_margins.top()) * m_y}; }
    QRectF rect(const QRectF &mm) const { return {point(mm.left(), mm.top()), QSizeF(mm.width() * m_x, mm.height() * m_y)}; }
    double width(double mm) const { return mm * m_x; }

private:
    double m_x, m_y;
    QMarginsF m_margins;
};

class GridPainter {
public:
    // Fonts and pens are built once per run. The cell fonts take the layout's scale (9 pt × 0.8 =
    // 7.2 pt when the columns were narrowed), while the band fonts keep their own size.
    GridPainter(QPainter &painter, const QPaintDevice &device, const GridSnapshot &grid,
                const GridPrintSettings &settings, const GridPrintHeader &header, const GridPageLayout &layout,
                const QMarginsF &marginsMm)
        : p(painter), device(device), grid(grid), settings(settings), header(header), layout(layout),
          geo(device, marginsMm), edges(layout.columnEdges())
    {
        const QString cellFamily = printFontFamily(QStringLiteral("宋体"));
        cellFont = QFont(cellFamily);
        cellFont.setPointSizeF(kGridFontPoints * layout.scale);
        boldCellFont = cellFont;
        boldCellFont.setBold(true);
        headerFont = QFont(printFontFamily(settings.pageHeader.fontFamily));
        headerFont.setPointSizeF(bandPoints(settings.pageHeader));
        headerFont.setBold(settings.pageHeader.bold);
        criteriaFont = headerFont;
        criteriaFont.setBold(false);
        footerFont = QFont(printFontFamily(settings.pageFooter.fontFamily));
        footerFont.setPointSizeF(bandPoints(settings.pageFooter));
        footerFont.setBold(settings.pageFooter.bold);
        ruler = QPen(Qt::black, geo.width(kLineWidthMm));
        gridPen = QPen(QColor(0x60, 0x60, 0x60), geo.width(kLineWidthMm));
    }

    void pageBands(int page)
    {
        const QRectF body = layout.bodyMm;
        // The header: the caption, then the criteria, over a rule line.
        const double headerLine = bandLineMm(settings.pageHeader.fontPixels);
        text(QRectF(body.left(), body.top(), body.width(), headerLine), header.caption, headerFont,
             Qt::AlignHCenter | Qt::AlignVCenter);
        if (!header.criteria.isEmpty())
            text(QRectF(body.left(), body.top() + headerLine, body.width(), headerLine), header.criteria,
                 criteriaFont, Qt::AlignLeft | Qt::AlignVCenter);
        // The rule sits in the middle of the gap that bandHeightMm reserved below the header's
        // lines, between the text and the table.
        if (settings.pageHeader.ruleLine)
            rule(body.top() + headerLines(header) * headerLine + kRuleGapMm / 2);
        // The footer: a rule line, then the print time and the page number.
        const double footerLine = bandLineMm(settings.pageFooter.fontPixels);
        // The footer's text takes the body's last line, and its rule goes half a gap above it,
        // inside the room counted by bandHeightMm.
        const double footerTop = body.bottom() - footerLine;
        if (settings.pageFooter.ruleLine)
            rule(footerTop - kRuleGapMm / 2);
        const QRectF line(body.left(), footerTop, body.width(), footerLine);
        if (header.printedAt.isValid())
            text(line, QStringLiteral("打印时间：") + header.printedAt.toString(QStringLiteral("yyyy-MM-dd hh:mm")),
                 footerFont, Qt::AlignLeft | Qt::AlignVCenter);
        // The print time and the page number share one line rectangle, aligned left and centred.
        // The page number shown counts from 1.
        text(line, pageNumberText(page + 1, layout.pageCount()), footerFont, Qt::AlignHCenter | Qt::AlignVCenter);
    }

    void titleRow()
    {
        const double top = layout.tableMm.top();
        // edges.last() is the sum of the column widths, which equals the body width after the
        // layout's fill, so the shading spans the whole table.
        p.fillRect(geo.rect(QRectF(layout.tableMm.left(), top, edges.last(), layout.rowMm)), kTitleFill);
        for (int c = 0; c < grid.columnCount(); ++c)
            cellText(c, top, GridSnapshot::flatTitle(grid.columns()[c].title), boldCellFont, Qt::AlignCenter);
    }

    void dataRow(int row, double top)
    {
        for (int c = 0; c < grid.columnCount(); ++c) {
            const SnapshotColumn &col = grid.columns()[c];
            QString shown = grid.text(row, c);
            // Check cells print a tick only for the text "1"; every other value prints blank.
            if (col.kind == CellKind::Check)
                shown = shown == QLatin1String("1") ? QStringLiteral("√") : QString();
            cellText(c, top, shown, cellFont, col.alignment);
        }
    }

    void footerRow(int footerRow, double top)
    {
        p.fillRect(geo.rect(QRectF(layout.tableMm.left(), top, edges.last(), layout.rowMm)), grid.footerColor());
        for (int c = 0; c < grid.columnCount(); ++c) {
            const SnapshotFooter &f = grid.footer(footerRow, c);
            // The footer's own horizontal alignment is kept and its vertical part is replaced by
            // centring.
            cellText(c, top, f.text, boldCellFont, (f.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
        }
    }

    // The ruling of the rows from the title's top down to `bottom`.
    void gridLines(double bottom)
    {
        p.setPen(gridPen);
        const double left = layout.tableMm.left();
        const double top = layout.tableMm.top();
        // Horizontal rules start at the title's top and step one row at a time. The 1e-6 slack
        // keeps the line at `bottom` from being lost to rounding in the summed steps.
        for (double y = top; y <= bottom + 1e-6; y += layout.rowMm)
            p.drawLine(geo.point(left, y), geo.point(left + edges.last(), y));
        for (double x : edges)
            p.drawLine(geo.point(left + x, top), geo.point(left + x, bottom));
    }

private:
    void text(const QRectF &mm, const QString &s, const QFont &font, Qt::Alignment align)
    {
        const QRectF r = geo.rect(mm);
        const QFontMetricsF metrics(font, &device);
        p.setFont(font);
        p.setPen(Qt::black);
        // The metrics are taken against the device, so their widths are in the same device pixels
        // as r and the elided text fits the cell.
        p.drawText(r, int(align), metrics.elidedText(s, Qt::ElideRight, r.width()));
    }

    void cellText(int column, double top, const QString &s, const QFont &font, Qt::Alignment align)
    {
        // Empty cells are skipped before any font or pen is set.
        if (s.isEmpty())
            return;
        const double pad = kCellPaddingMm * layout.scale;
        // The cell spans its column less the padding on both sides, measured from the table's left
        // plus the column's edge.
        const QRectF cell(layout.tableMm.left() + edges[column] + pad, top, layout.columnMm[column] - 2 * pad,
                          layout.rowMm);
        text(cell, s, font, align);
    }

    void rule(double y)
    {
        p.setPen(ruler);
        p.drawLine(geo.point(layout.bodyMm.left(), y), geo.point(layout.bodyMm.right(), y));
    }

    QPainter &p;
    const QPaintDevice &device;
    const GridSnapshot &grid;
    const GridPrintSettings &settings;
    const GridPrintHeader &header;
    const GridPageLayout &layout;
    PageGeometry geo;
    QVector<double> edges;
    QFont cellFont, boldCellFont, headerFont, criteriaFont, footerFont;
    QPen ruler, gridPen;
};

} // namespace

// Three passes, each case-insensitive and each returning the database's own spelling. It tries the
// declared name first, then the listed Chinese faces in order, then the first family that
// writesChinese accepts. An empty writesChinese function is skipped.
QString chooseFontFamily(const QString &declared, const QStringList &families,
                         const std::function<bool(const QString &)> &writesChinese)
{
    for (const QString &f : families)
        if (f.compare(declared, Qt::CaseInsensitive) == 0)
            return f;
    for (const char *face : kChineseFaces) {
        const QString name = QString::fromUtf8(face);
        for (const QString &f : families)
            if (f.compare(name, Qt::CaseInsensitive) == 0)
                return f;
    }
    for (const QString &f : families)
        if (writesChinese && writesChinese(f))
            return f;
    return declared;
}

QString printFontFamily(const QString &declared)
{
    // Caches the answer for each declared name, so the database is searched once per name.
    static QHash<QString, QString> chosen; // the font database does not change while the program runs
    auto it = chosen.constFind(declared);
    if (it != chosen.constEnd())
        return *it;
    const QString family = chooseFontFamily(declared, QFontDatabase::families(), [](const QString &f) {
        return QFontDatabase::writingSystems(f).contains(QFontDatabase::SimplifiedChinese);
    });
    chosen.insert(declared, family);
    return family;
}

GridPageLayout layoutGridForPaper(const GridSnapshot &grid, const GridPrintSettings &settings,
                                  const GridPrintHeader &header, const QSizeF &paperMm,
                                  const std::optional<QPageLayout::Orientation> &orientation,
                                  const std::optional<QMarginsF> &marginsMm)
{
    GridPageInput in;
    for (const SnapshotColumn &c : grid.columns())
        in.columnPixels << c.width;
    in.rows = grid.rowCount();
    in.footerRows = grid.footerRowCount();
    in.paperMm = paperMm;
    in.marginsMm = marginsMm ? *marginsMm : settings.marginsMm;
    // The header takes one or two lines depending on the criteria and the footer always one, so
    // these heights match what pageBands draws.
    in.headerMm = bandHeightMm(settings.pageHeader.fontPixels, headerLines(header), settings.pageHeader.ruleLine);
    in.footerMm = bandHeightMm(settings.pageFooter.fontPixels, 1, settings.pageFooter.ruleLine);
    in.rowMm = kGridRowMm;
    in.orientation = orientation;
    return layoutGridPages(in);
}

bool printGrid(QPagedPaintDevice &device, const GridSnapshot &grid, const GridPrintSettings &settings,
               const GridPrintHeader &header, const ExportProgress &progress)
{
    const QPageSize pageSize = device.pageLayout().pageSize();
    const QSizeF paper = pageSize.size(QPageSize::Millimeter);
    // First pass with the settings' margins, used to choose the orientation set on the device.
    GridPageLayout layout = layoutGridForPaper(grid, settings, header, paper);
    device.setPageLayout(QPageLayout(pageSize, layout.orientation, settings.marginsMm, QPageLayout::Millimeter));
    // A printer may keep wider margins than asked for: the pages follow the ones it keeps.
    const QMarginsF margins = device.pageLayout().margins(QPageLayout::Millimeter);
    if (margins != settings.marginsMm)
        layout = layoutGridForPaper(grid, settings, header, paper, layout.orientation, margins);

    QPainter painter;
    if (!painter.begin(&device))
        throw Error(QStringLiteral("无法打印“%1”：打印设备不能使用").arg(header.caption));
    // GridPainter gets the margins the device kept, so its millimetre origin matches the
    // painter's.
    GridPainter pages(painter, device, grid, settings, header, layout, margins);
    const int total = grid.rowCount();
    for (int page = 0; page < layout.pageCount(); ++page) {
        // The first page is open once painting begins; each later page needs newPage.
        if (page > 0 && !device.newPage())
            throw Error(QStringLiteral("无法打印“%1”：不能开始第 %2 页").arg(header.caption).arg(page + 1));
        const GridPage &at = layout.pages[page];
        pages.pageBands(page);
        pages.titleRow();
        // Data rows start one row below the table's top, under the title row.
        double top = layout.tableMm.top() + layout.rowMm;
        for (int r = 0; r < at.rowCount; ++r, top += layout.rowMm) {
            pages.dataRow(at.firstRow + r, top);
            // After each row, progress gets the number of rows done counting from 1; with 36 rows
            // a page, the last row of the first page reports 36 of total. On a stop, a printer's
            // job is aborted, the painter is ended and false is returned without painting the
            // rest.
            if (progress && !progress(at.firstRow + r + 1, total)) {
                if (auto *printer = dynamic_cast<QPrinter *>(&device))
                    printer->abort();
                painter.end();
                return false;
            }
        }
        if (at.footers) {
            for (int f = 0; f < grid.footerRowCount(); ++f, top += layout.rowMm)
                pages.footerRow(f, top);
        }
        // top now lies below the last row or footer drawn, so the ruling covers exactly what this
        // page holds.
        pages.gridLines(top);
    }
    // end() finishes the device's output, and its failure is reported as an unfinished print.
    if (!painter.end())
        throw Error(QStringLiteral("无法打印“%1”：打印没有完成").arg(header.caption));
    return true;
}

bool exportGridPdf(const GridSnapshot &grid, const GridPrintSettings &settings, const GridPrintHeader &header,
                   const QString &path, const ExportProgress &progress)
{
    // The writer lives only inside the callback, so it is gone before writeFileReplacing renames
    // the temporary file. A false answer from printGrid makes that file be removed.
    return writeFileReplacing(path, [&](const QString &file) {
        QPdfWriter pdf(file);
        pdf.setTitle(header.caption);
        pdf.setCreator(QStringLiteral("korvane-host"));
        // 600 dpi sets the device pixels per millimetre used by PageGeometry for positions and pen
        // widths.
        pdf.setResolution(600);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        try {
            return printGrid(pdf, grid, settings, header, progress);
        } catch (const Error &) {
            // Any Error from printGrid is replaced by one naming the file's path.
            throw Error(QStringLiteral("无法写入文件 %1").arg(QDir::toNativeSeparators(path)));
        }
    });
}

} // namespace kv
