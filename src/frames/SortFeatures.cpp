/*
 * Sorts and filters grid datasets through feature objects looked up by the dataset's class, or by
 * its nearest registered base class. When none are registered, sorting falls back to the grid's
 * own sort keys and filtering is refused. Staging queries sort by a sort text or by a rewritten
 * ORDER BY. Client datasets build or drop a temporary index, or rewrite their command text. The
 * text helpers turn the grid's marked columns, in marking order, into those texts.
 */
#include "frames/SortFeatures.h"

#include <QHash>
#include <QMetaObject>

#include "data/ClientDataSet.h"
#include "staging/StagingQuery.h"
#include "ui/DBGrid.h"
#include "util/Error.h"

namespace kv {

DataSetFeatures::~DataSetFeatures() = default;

// The base refuses every filter; only overriding classes, such as the client dataset features,
// filter.
void DataSetFeatures::applyFilter(QObject *, DataSet *dataSet, bool)
{
    throw Error(QStringLiteral("数据集 %1 不支持表格过滤").arg(dataSet ? dataSet->objectName() : QString()));
}

// ---------------------------------------------------------------- texts

QString stagingSortText(const QList<GridColumn *> &marked)
{
    // Example: F1 marked up and F2 not gives "F1 DESC, F2". With no marked columns the text stays
    // empty, which withOrderBy reads as removing the ORDER BY.
    QString text;
    for (const GridColumn *c : marked) {
        text += c->fieldName();
        text += c->sortMarker() == SortMarker::Up ? QStringLiteral(" DESC, ") : QStringLiteral(", ");
    }
    text.chop(2); // the last ", " (also the one after " DESC")
    return text;
}

void sortIndexFields(const QList<GridColumn *> &marked, QString &fields, QString &descFields)
{
    fields.clear();
    descFields.clear();
    for (const GridColumn *c : marked) {
        fields += c->fieldName() + QLatin1Char(';');
        if (c->sortMarker() == SortMarker::Up)
            descFields += c->fieldName() + QLatin1Char(';');
    }
    // Example: F1 down and F2 up give fields "F1;F2" and descFields "F2". The chops drop only a
    // trailing separator that was actually added.
    if (!fields.isEmpty())
        fields.chop(1);
    if (!descFields.isEmpty())
        descFields.chop(1);
}

QString withOrderBy(const QString &sql, const QString &orderText)
{
    // The last ORDER BY outside quotes and parentheses is the statement's own.
    int depth = 0;
    QChar quote;
    int found = -1;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar ch = sql[i];
        // Inside a quoted literal only the matching quote counts, so parentheses and ORDER BY in
        // strings are skipped. A doubled quote closes and reopens, with the same effect.
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
            continue;
        }
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            quote = ch;
        } else if (ch == QLatin1Char('(')) {
            ++depth;
        } else if (ch == QLatin1Char(')')) {
            --depth;
        } else if (depth == 0 && (ch == QLatin1Char('o') || ch == QLatin1Char('O')) &&
                   (i == 0 || !sql[i - 1].isLetterOrNumber()) &&
                   sql.mid(i, 5).compare(QLatin1String("order"), Qt::CaseInsensitive) == 0) {
            // The word must stand alone: a letter or digit before it, or anything but whitespace
            // right after "order", rejects it ("reorder", "orders"). Then comes any whitespace,
            // then "by" not followed by a letter or digit.
            int j = i + 5;
            if (j < sql.size() && !sql[j].isSpace())
                continue;
            while (j < sql.size() && sql[j].isSpace())
                ++j;
            if (sql.mid(j, 2).compare(QLatin1String("by"), Qt::CaseInsensitive) == 0 &&
                (j + 2 >= sql.size() || !sql[j + 2].isLetterOrNumber()))
                found = i;
        }
    }
    // Example: "select * from t order by a" with "b DESC" becomes "select * from t order by b
    // DESC". Without an ORDER BY the whole text, less trailing whitespace, is the head.
    QString head = found >= 0 ? sql.left(found) : sql;
    while (!head.isEmpty() && head.back().isSpace())
        head.chop(1);
    if (orderText.trimmed().isEmpty())
        return head;
    return head + QStringLiteral(" order by ") + orderText;
}

// ---------------------------------------------------------------- staging query

void StagingQueryFeatures::applySorting(QObject *sender, DataSet *dataSet, bool)
{
    auto *grid = qobject_cast<DBGrid *>(sender);
    auto *query = qobject_cast<StagingQuery *>(dataSet);
    if (!grid || !query)
        return;
    const QString order = stagingSortText(grid->sortMarkedColumns());
    // A local sort leaves the query text alone; otherwise the rewritten text is set and the query
    // reopened.
    if (grid->sortLocal()) {
        query->setSort(order);
        return;
    }
    const QString text = withOrderBy(query->sql(), order);
    query->setSql(text);
    query->open();
}

// ---------------------------------------------------------------- client dataset

void ClientDataSetFeatures::applySorting(QObject *sender, DataSet *dataSet, bool)
{
    auto *grid = qobject_cast<DBGrid *>(sender);
    if (!grid || !dataSet)
        return;
    auto *cds = qobject_cast<ClientDataSet *>(dataSet);
    // A non-local sort of a dataset that is not a client dataset does nothing.
    if (!grid->sortLocal()) {
        if (!cds)
            return;
        const QString text = withOrderBy(cds->commandText(), stagingSortText(grid->sortMarkedColumns()));
        cds->close();
        cds->setCommandText(text);
        cds->open();
        return;
    }
    QString fields, descFields;
    sortIndexFields(grid->sortMarkedColumns(), fields, descFields);
    // The old sort index is dropped first, so addIndex never meets its own name again. With no
    // marked columns the current index is cleared.
    if (cds) {
        if (cds->hasIndex(QString::fromLatin1(kSortIndexName)))
            cds->deleteIndex(QString::fromLatin1(kSortIndexName));
        if (!fields.isEmpty()) {
            cds->addIndex(IndexDef{QString::fromLatin1(kSortIndexName), fields, descFields, QString()});
            cds->setIndexName(QString::fromLatin1(kSortIndexName));
        } else {
            cds->setIndexName(QString());
        }
    }
    dataSet->first();
}

void ClientDataSetFeatures::applyFilter(QObject *sender, DataSet *dataSet, bool)
{
    auto *grid = qobject_cast<DBGrid *>(sender);
    auto *cds = qobject_cast<ClientDataSet *>(dataSet);
    if (!grid || !cds)
        return;
    QString text = grid->filterExpression().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("1=1"); // passes every row
    cds->setFilter(text);
    cds->setFiltered(true);
}

// ---------------------------------------------------------------- registry

namespace {

QHash<QByteArray, std::shared_ptr<DataSetFeatures>> &registry()
{
    // Filled once, on first use, with the two built-in feature classes; a later registration under
    // the same class name replaces the entry.
    static QHash<QByteArray, std::shared_ptr<DataSetFeatures>> map = [] {
        QHash<QByteArray, std::shared_ptr<DataSetFeatures>> m;
        m.insert(StagingQuery::staticMetaObject.className(), std::make_shared<StagingQueryFeatures>());
        m.insert(ClientDataSet::staticMetaObject.className(), std::make_shared<ClientDataSetFeatures>());
        return m;
    }();
    return map;
}

} // namespace

void registerDataSetFeatures(const QByteArray &dataSetClass, std::shared_ptr<DataSetFeatures> features)
{
    registry().insert(dataSetClass, std::move(features));
}

DataSetFeatures *dataSetFeaturesFor(const DataSet *dataSet)
{
    if (!dataSet)
        return nullptr;
    const auto &map = registry();
    // Walks from the dataset's own class up its Qt base classes, so a subclass without an entry
    // gets its nearest registered ancestor's features.
    for (const QMetaObject *mo = dataSet->metaObject(); mo; mo = mo->superClass()) {
        auto it = map.constFind(QByteArray(mo->className()));
        if (it != map.constEnd())
            return it->get();
    }
    return nullptr;
}

void applyGridSorting(DBGrid &grid, DataSet &dataSet)
{
    if (DataSetFeatures *features = dataSetFeaturesFor(&dataSet))
        features->applySorting(&grid, &dataSet, false);
    else
        dataSet.setSortKeys(grid.sortKeysOf(dataSet));
}

void applyGridFilter(DBGrid &grid, DataSet &dataSet)
{
    DataSetFeatures *features = dataSetFeaturesFor(&dataSet);
    if (!features)
        throw Error(QStringLiteral("数据集 %1 不支持表格过滤").arg(dataSet.objectName()));
    features->applyFilter(&grid, &dataSet, false);
}

} // namespace kv
