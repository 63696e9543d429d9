/*
 * Turns a table view into CSV bytes and writes them to a file. tableViewToCsv reads the view
 * through a GridSnapshot and writes the column titles as the first line, then one line per
 * snapshot row, passing every field through csvField. A view without a model yields only the
 * byte-order mark. exportTableViewCsv writes through QSaveFile, so the target file is replaced
 * only when commit succeeds.
 */
#include "CsvExport.h"

#include <QSaveFile>
#include <QTableView>

#include "ui/GridSnapshot.h"
#include "util/Error.h"

namespace kv {

QString csvField(const QString &text)
{
    // Text without any of these four characters comes back as it is. Example: the text a"b becomes
    // "a""b".
    const bool quote = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                       text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!quote)
        return text;
    QString inner = text;
    inner.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QByteArray tableViewToCsv(const QTableView &view)
{
    QByteArray out("\xEF\xBB\xBF");
    if (!view.model())
        return out;
    const GridSnapshot grid(view);

    auto writeLine = [&out](const QStringList &fields) {
        out += fields.join(QLatin1Char(',')).toUtf8();
        out += "\r\n";
    };

    QStringList fields;
    for (const SnapshotColumn &c : grid.columns())
        fields << csvField(c.title);
    writeLine(fields);

    for (int r = 0; r < grid.rowCount(); ++r) {
        fields.clear();
        for (int c = 0; c < grid.columnCount(); ++c)
            fields << csvField(grid.text(r, c));
        writeLine(fields);
    }
    return out;
}

void exportTableViewCsv(const QTableView &view, const QString &path)
{
    const QByteArray data = tableViewToCsv(view);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw Error(QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString()));
}

} // namespace kv
