#include "CsvExport.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QHeaderView>
#include <QSaveFile>
#include <QTableView>

#include "data/DataSet.h"
#include "util/Error.h"

namespace kv {

namespace {

// What a cell shows: its display text, dates and numbers in the workstation's forms, and a
// check-box column (the posted flag) as "1" or "0".
QString cellText(const QAbstractItemModel &model, const QModelIndex &index)
{
    const QVariant shown = model.data(index, Qt::DisplayRole);
    if (shown.isValid()) {
        if (shown.typeId() == QMetaType::QString)
            return shown.toString();
        return valueToText(shown);
    }
    const QVariant check = model.data(index, Qt::CheckStateRole);
    if (check.isValid())
        return check.toInt() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
    return QString();
}

} // namespace

QString csvField(const QString &text)
{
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
    const QAbstractItemModel *model = view.model();
    if (!model)
        return out;
    const QHeaderView *header = view.horizontalHeader();
    QVector<int> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && !view.isColumnHidden(logical))
            columns << logical;
    }

    auto writeLine = [&out](const QStringList &fields) {
        out += fields.join(QLatin1Char(',')).toUtf8();
        out += "\r\n";
    };

    QStringList fields;
    for (int c : columns)
        fields << csvField(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    writeLine(fields);

    const int rows = model->rowCount();
    for (int r = 0; r < rows; ++r) {
        if (view.isRowHidden(r))
            continue;
        fields.clear();
        for (int c : columns)
            fields << csvField(cellText(*model, model->index(r, c)));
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
