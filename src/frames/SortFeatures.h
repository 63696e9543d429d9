#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

class QObject;

namespace kv {

class DataSet;
class DBGrid;
class GridColumn;

// The index that a client dataset is sorted by after a title click.
inline constexpr const char *kSortIndexName = "SortIndexEh";

// What a grid needs from one kind of dataset to sort (and filter) its rows. The grid does not
// know how a particular dataset sorts; it asks the features registered for the dataset's class.
class DataSetFeatures {
public:
    virtual ~DataSetFeatures();
    // Sorts the dataset by the marked columns of the sender grid (nothing happens when the
    // sender is not a grid).
    virtual void applySorting(QObject *sender, DataSet *dataSet, bool isReopen) = 0;
    // Filters the dataset by the sender grid's filter expression. Datasets without a filter of
    // their own refuse with kv::Error.
    virtual void applyFilter(QObject *sender, DataSet *dataSet, bool isReopen);
};

// Staging queries (the entry windows' local store): a local sort sets the query's sort text,
// "BILL_CODE, WEIGHT DESC"; a sort that is not local rewrites the ORDER BY of the query text and
// opens the query again.
class StagingQueryFeatures : public DataSetFeatures {
public:
    void applySorting(QObject *sender, DataSet *dataSet, bool isReopen) override;
};

// Client datasets: a local sort builds the temporary index "SortIndexEh" on the marked fields
// (descending where the marker is up) and makes it current; a sort that is not local rewrites the
// ORDER BY of the command text and opens the dataset again. A local filter sets the filter
// text, "1=1" when the grid's expression is empty.
class ClientDataSetFeatures : public DataSetFeatures {
public:
    void applySorting(QObject *sender, DataSet *dataSet, bool isReopen) override;
    void applyFilter(QObject *sender, DataSet *dataSet, bool isReopen) override;
};

// --- the registry, keyed by dataset class name ("kv::ClientDataSet"); a dataset gets the
// features of its own class or of the nearest base class registered. The staging query and the
// client dataset features are registered before the first look-up; there is no unregistration.
void registerDataSetFeatures(const QByteArray &dataSetClass, std::shared_ptr<DataSetFeatures> features);
DataSetFeatures *dataSetFeaturesFor(const DataSet *dataSet);

// The grid's sort handler: the registered features sort the dataset; a dataset of a class with
// none registered is sorted by the grid itself.
void applyGridSorting(DBGrid &grid, DataSet &dataSet);
// The same for the grid's filter.
void applyGridFilter(DBGrid &grid, DataSet &dataSet);

// --- the texts, from the marked columns in marking order
// "F1, F2 DESC": each field, " DESC" where the marker is up.
QString stagingSortText(const QList<GridColumn *> &marked);
// Index fields "F1;F2" and descending fields "F2".
void sortIndexFields(const QList<GridColumn *> &marked, QString &fields, QString &descFields);
// The SQL text with its outermost ORDER BY replaced by (or, without one, given) the order
// text; an empty order text removes it.
QString withOrderBy(const QString &sql, const QString &orderText);

} // namespace kv
