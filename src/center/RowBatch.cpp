#include "center/RowBatch.h"

#include "data/ClientDataSet.h"

namespace kv {

RowBatch::RowBatch(ClientDataSet &dataSet) : m_ds(dataSet), m_still(dataSet)
{
    m_ds.checkBrowseMode();
    m_rows = m_ds.viewBookmarks();
    m_indexName = m_ds.indexName();
    m_sortKeys = m_ds.sortKeys();
    if (!m_sortKeys.isEmpty())
        m_ds.setSortKeys({});
}

bool RowBatch::moveTo(int i) { return m_ds.gotoBookmark(m_rows.at(i)); }

RowBatch::~RowBatch()
{
    try {
        if (m_ds.isEditing())
            m_ds.cancel();
        if (m_ds.active() && !m_sortKeys.isEmpty()) {
            if (!m_indexName.isEmpty() && m_ds.hasIndex(m_indexName))
                m_ds.setIndexName(m_indexName);
            else
                m_ds.setSortKeys(m_sortKeys);
        }
    } catch (...) {
        // Putting the order back never replaces the error that ended the run.
    }
}

} // namespace kv
