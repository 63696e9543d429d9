#pragma once

#include <QColor>
#include <QHeaderView>
#include <QPointer>
#include <QStyle>
#include <QTableView>
#include <functional>
#include <memory>

#include "ui/DataSetModel.h"
#include "ui/DataSource.h"
#include "ui/GridColumn.h"
#include "ui/SumList.h"

namespace kv {

class DBGrid;
class GridTitleHeader;
class GridIndicatorHeader;
class GridFooterBar;

// The shared data grid: a table over any dataset, with declared columns, two footer rows,
// title buttons that sort, the allowed in-grid operations, Enter acting as Tab and multi-row
// selection. Rows have one fixed height and are read in place, so 200,000 rows scroll freely.
class KV_PLATFORM_EXPORT DBGrid : public QTableView {
    Q_OBJECT
public:
    using SortHandler = std::function<void(DBGrid &, DataSet &)>;
    using FilterHandler = std::function<void(DBGrid &, DataSet &)>;
    using DrawCellHook = std::function<void(DBGrid &, QPainter *, const QRect &, GridColumn *,
                                            int modelRow, QStyle::State)>;
    using CellParamsHook = std::function<void(DBGrid &, GridColumn *, int modelRow, QColor &background)>;

    explicit DBGrid(QWidget *parent = nullptr);
    ~DBGrid() override;

    // --- data
    DataSource *dataSource() const { return m_source; }
    void setDataSource(DataSource *source);
    DataSet *dataSet() const;
    DataSetModel *dataModel() const { return m_model; }

    // --- columns, in collection (display) order
    GridColumn *addColumn(const GridColumnDef &def);
    void setColumns(const QVector<GridColumnDef> &defs);
    void clearColumns();
    int columnCount() const { return int(m_columns.size()); }
    GridColumn *column(int index) const;
    QList<GridColumn *> columns() const;
    GridColumn *columnByField(const QString &fieldName) const; // the first, ignoring case
    void moveColumn(int from, int to);
    // Without declared columns the grid shows every field of the open dataset.
    bool columnsDeclared() const { return m_declared; }
    // The column of the focused cell; moving the focus to a column by its field.
    GridColumn *selectedColumn() const;
    bool setSelectedField(const QString &fieldName);

    // --- footers
    int footerRowCount() const { return m_footerRows; }
    void setFooterRowCount(int rows);
    QColor footerColor() const { return m_footerColor; }
    void setFooterColor(const QColor &color);
    // The text a footer cell shows (sums and counts over every record of the dataset).
    QString footerText(const GridColumn *column, int footerRow) const;
    SumList *sumList() const { return m_sums; }
    QWidget *footerWidget() const;
    // Where a footer cell is drawn, in the footer widget's coordinates: under the column's
    // title wherever the column is scrolled, sized or moved to (empty for a hidden column).
    QRect footerCellRect(const GridColumn *column, int footerRow) const;

    // --- titles and sorting
    bool useMultiTitle() const { return m_multiTitle; }
    void setUseMultiTitle(bool on);
    bool autoSortMarking() const { return m_autoSortMarking; }
    void setAutoSortMarking(bool on) { m_autoSortMarking = on; }
    bool multiSortMarking() const { return m_multiSortMarking; }
    void setMultiSortMarking(bool on) { m_multiSortMarking = on; }
    // Whether title clicks re-order the rows already read (true) or ask the data again.
    bool sortLocal() const { return m_sortLocal; }
    void setSortLocal(bool on) { m_sortLocal = on; }
    // Marked columns in the order the user marked them.
    QList<GridColumn *> sortMarkedColumns() const;
    // Sets a column's marker; `keepOthers` adds it to the marked columns instead of replacing
    // them. Does not sort: applySort() does.
    void setSortMarker(GridColumn *column, SortMarker marker, bool keepOthers = false);
    void clearSortMarkers();
    // A click on a column title: fires titleBtnClick, then (with automatic marking) marks the
    // column — toggling its direction, Ctrl adding it to a multi-column sort — and sorts.
    void titleClick(GridColumn *column, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Sorts the dataset by the marked columns through the sort handler; without one, by the
    // dataset's own sort keys. Errors are shown by the standard error display.
    void applySort();
    void setSortHandler(SortHandler handler) { m_sortHandler = std::move(handler); }
    // The marked columns as sort keys of a dataset (columns whose field it lacks are skipped).
    QVector<SortKey> sortKeysOf(const DataSet &dataSet) const;

    // The filter expression of the grid's local filter ("" passes every row) and its handler.
    QString filterExpression() const { return m_filterExpression; }
    void setFilterExpression(const QString &text) { m_filterExpression = text; }
    void applyFilter();
    void setFilterHandler(FilterHandler handler) { m_filterHandler = std::move(handler); }

    // --- operations and behaviour
    GridOperations allowedOperations() const { return m_operations; }
    void setAllowedOperations(GridOperations ops);
    bool enterAsTab() const { return m_enterAsTab; }
    void setEnterAsTab(bool on) { m_enterAsTab = on; }
    bool confirmDelete() const { return m_confirmDelete; }
    void setConfirmDelete(bool on) { m_confirmDelete = on; }
    int defaultRowHeight() const;
    void setDefaultRowHeight(int pixels);

    // --- selection (model rows; the record being inserted included)
    QList<int> selectedRows() const;
    void clearSelectedRows();

    // --- hooks bound by the owner: drawing after a cell's default drawing, the background of
    // a cell before it is drawn
    DrawCellHook onDrawColumnCell;
    CellParamsHook onGetCellParams;

signals:
    void titleBtnClick(int index, kv::GridColumn *column);
    void sortMarkersChanged();
    void columnsChanged(); // added, removed, moved, resized or shown/hidden

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void updateGeometries() override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class GridColumn;
    friend class GridFooterBar;
    friend class GridTitleHeader;
    friend class GridIndicatorHeader;
    friend class GridCellDelegate;

    void bindDataSet();
    void dataSetStateChanged();
    void syncCurrentFromDataSet();
    void moveDataSetTo(int modelRow);
    void columnDefChanged(GridColumn *column);
    void refreshSumFields();
    void rebuildAutoColumns();
    void fitDateColumns();
    void sectionClicked(int logical);
    void moveToNextCell();
    void insertRecord(bool append);
    void deleteRecord();
    void applyEditTriggers();
    GridColumn *columnAtLogical(int logical) const;
    int firstVisibleLogical() const;
    void updateFooterGeometry();

    QPointer<DataSource> m_source;
    QPointer<DataSet> m_boundDataSet;
    QList<QMetaObject::Connection> m_sourceConnections;
    DataSetModel *m_model;
    SumList *m_sums;
    GridTitleHeader *m_titleHeader;
    GridIndicatorHeader *m_indicator;
    GridFooterBar *m_footer;
    std::vector<std::unique_ptr<GridColumn>> m_columns; // by logical index
    QList<GridColumn *> m_sortMarked;
    bool m_declared = false;
    int m_footerRows = 0;
    QColor m_footerColor;
    bool m_multiTitle = false;
    bool m_autoSortMarking = true;
    bool m_multiSortMarking = true;
    bool m_sortLocal = true;
    bool m_enterAsTab = true;
    bool m_confirmDelete = true;
    GridOperations m_operations;
    SortHandler m_sortHandler;
    FilterHandler m_filterHandler;
    QString m_filterExpression;
    bool m_syncing = false;
    bool m_sorting = false;
    bool m_inGeometry = false;
    bool m_rebuildingColumns = false;
};

} // namespace kv

