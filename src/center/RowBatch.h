#pragma once

#include <QString>
#include <QVector>

#include "data/DataSet.h"

namespace kv {

class ClientDataSet;

// A run over every record of a dataset, in the order the user sees them, that posts records
// as it goes. It visits each record exactly once whatever the sort: the records are taken as
// bookmarks in view order when the run starts, and the dataset works in its natural order
// meanwhile, so a post neither moves a record under the run nor re-sorts all rows each time.
//
// For its life the dataset's controls are still. When it ends, a record still being edited
// (the one whose post failed) has its edit cancelled and stays current, the sort (the index
// name, or the sort fields) comes back, and the controls follow the data again.
class RowBatch {
public:
    // Posts or cancels an edit in progress first, as any move would (a refusal propagates).
    explicit RowBatch(ClientDataSet &dataSet);
    ~RowBatch();
    RowBatch(const RowBatch &) = delete;
    RowBatch &operator=(const RowBatch &) = delete;

    int size() const { return int(m_rows.size()); }
    // Makes the i-th record of the run current; false when it is gone.
    bool moveTo(int i);

private:
    ClientDataSet &m_ds;
    DataSet::ControlsDisabled m_still;
    QString m_indexName;
    QVector<SortKey> m_sortKeys;
    QVector<DataSet::Bookmark> m_rows;
};

} // namespace kv
