#pragma once

#include <QStringList>
#include <QVector>
#include <QWidget>

#include "ui/DBGrid.h"

namespace kv {

class ClientDataSet;
class DataSet;
class DataSource;

// The host's own "网点资料" window: every site of the network (the global dataset AllSite) in
// the shared grid, read-only, with a record count under the first column and titles that sort
// the rows (Ctrl+click adds a column to the sort).
//
// The window shows a snapshot of the rows, not the published dataset itself: sorting and
// scrolling here must not move the cursor or change the order of the list the module copies
// its site boxes from.
class SiteReferenceWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kTitle = "网点资料";
    static constexpr const char *kRecordCountCaption = "记录数";
    // The index a title click builds on the rows, under the name every grid of the system uses.
    static constexpr const char *kSortIndexName = "SortIndexEh";

    explicit SiteReferenceWindow(const DataSet &allSite, QWidget *parent = nullptr);
    ~SiteReferenceWindow() override;

    // The grid's columns: {field, title, width, visible, read-only}.
    static const QVector<GridColumnDef> &columnTable();

    QSize sizeHint() const override;

    DBGrid *grid() const { return m_grid; }
    ClientDataSet *sites() const { return m_sites; }

    // Sorts by the named fields as a person does with the titles: a click on the first
    // field's title, Ctrl+clicks on the others, starting from no sort at all. Names ignore
    // case; an unknown one raises kv::Error before any marker changes.
    void sortByFields(const QStringList &fieldNames);

    // The grid's sort: by the marked columns through the "SortIndexEh" index of a client
    // dataset, by plain sort keys for any other dataset.
    static void applyGridSorting(DBGrid &grid, DataSet &dataSet);

private:
    DBGrid *m_grid = nullptr;
    DataSource *m_source = nullptr;
    ClientDataSet *m_sites = nullptr;
};

} // namespace kv
