/*
 * A QTableView over a DataSetModel that follows the dataset of a DataSource. Binding reconnects to
 * the dataset, rebuilds automatic columns from its field definitions and keeps the view's current
 * row on the dataset's current record. Columns are GridColumn objects indexed by logical section,
 * which is also the model column. The title header can reorder them, so positions the user sees
 * are mapped through visualIndex and logicalIndex. Footer rows are drawn by GridFooterBar in a
 * bottom viewport margin, with sums and counts from a SumList. m_syncing marks current-index
 * changes made from the dataset, so currentChanged does not move the dataset back.
 */
#include "ui/DBGrid.h"
#include "ui/GridSearch.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include "ui/Dialogs.h"
#include "util/DateText.h"
#include "ui/GridCellDelegate.h"
#include "ui/GridFooterBar.h"
#include "ui/GridHeaders.h"

namespace kv {

// ================================================================ DBGrid

DBGrid::DBGrid(QWidget *parent)
    : QTableView(parent), m_model(new DataSetModel(this)), m_sums(new SumList(this)),
      m_titleHeader(new GridTitleHeader(this)), m_indicator(new GridIndicatorHeader(this)),
      m_footer(new GridFooterBar(this))
{
    m_footerColor = palette().color(QPalette::Window);
    setHorizontalHeader(m_titleHeader);
    setVerticalHeader(m_indicator);
    m_model->setColumns({});
    setModel(m_model);
    setItemDelegate(new GridCellDelegate(this));
    // The vertical scroll bar stays, as in every data grid of the desktop: shown only when the
    // rows overflow, it takes the width the horizontal one depends on, and with the footer rows
    // under the columns the two could show and hide each other for ever (a window that spins).
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    // One fixed row height: nothing ever measures the rows.
    m_indicator->setSectionResizeMode(QHeaderView::Fixed);
    m_indicator->setMinimumSectionSize(8);
    // Every row is the font height plus 5 pixels, e.g. 13 + 5 = 18; footer rows and scroll ranges
    // use the same value.
    m_indicator->setDefaultSectionSize(fontMetrics().height() + 5);
    m_indicator->setSectionsClickable(false);

    m_titleHeader->setSectionResizeMode(QHeaderView::Interactive);
    m_titleHeader->setSectionsMovable(true);
    m_titleHeader->setSectionsClickable(true);
    m_titleHeader->setHighlightSections(false);
    m_titleHeader->setStretchLastSection(false);
    m_titleHeader->setMinimumSectionSize(4);
    m_titleHeader->setDefaultAlignment(Qt::AlignCenter);

    connect(m_titleHeader, &QHeaderView::sectionClicked, this, &DBGrid::sectionClicked);
    // Only a positive size of a shown column is stored in its definition; hiding a section reports
    // size 0, which must not overwrite the width used when it is shown again.
    connect(m_titleHeader, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        GridColumn *col = columnAtLogical(logical);
        if (col && col->visible() && size > 0 && !m_titleHeader->isSectionHidden(logical))
            col->m_def.width = size;
        m_footer->update();
        emit columnsChanged();
    });
    // Moving a section changes only the visual order, so only the footer and titles need
    // repainting.
    connect(m_titleHeader, &QHeaderView::sectionMoved, this, [this] {
        m_footer->update();
        m_titleHeader->viewport()->update();
        emit columnsChanged();
    });
    connect(m_model, &DataSetModel::currentRowChanged, this, &DBGrid::syncCurrentFromDataSet);
    connect(m_model, &DataSetModel::dataSetStateChanged, this, &DBGrid::dataSetStateChanged);
    // A reset loses the view's current index; the dataset's current record is selected again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        syncCurrentFromDataSet();
        m_footer->update();
    });
    // Counts and sums shown in the footer depend on the rows, so row changes repaint it.
    connect(m_model, &QAbstractItemModel::rowsInserted, m_footer, qOverload<>(&QWidget::update));
    connect(m_model, &QAbstractItemModel::rowsRemoved, m_footer, qOverload<>(&QWidget::update));
    connect(m_sums, &SumList::changed, m_footer, qOverload<>(&QWidget::update));
    applyEditTriggers();
    GridSearch::install(this); // incremental search and the find dialog
}

DBGrid::~DBGrid()
{
    for (const auto &c : std::as_const(m_sourceConnections))
        disconnect(c);
}

// ---------------------------------------------------------------- data

void DBGrid::setDataSource(DataSource *source)
{
    // Setting the same source again keeps columns and sort marks as they are.
    if (m_source == source)
        return;
    for (const auto &c : std::as_const(m_sourceConnections))
        disconnect(c);
    m_sourceConnections.clear();
    m_source = source;
    // A source that switches to another dataset rebinds the grid through this connection.
    if (source)
        m_sourceConnections << connect(source, &DataSource::dataSetChanged, this, &DBGrid::bindDataSet);
    bindDataSet();
}

DataSet *DBGrid::dataSet() const { return m_source ? m_source->dataSet() : nullptr; }

void DBGrid::bindDataSet()
{
    DataSet *ds = dataSet();
    // Rebinding the same dataset does nothing. A different one clears every sort mark, since the
    // marks describe the previous dataset's order.
    if (m_boundDataSet == ds)
        return;
    // Drops every connection from the old dataset to this grid, including the rowsReset handler
    // below.
    if (m_boundDataSet)
        disconnect(m_boundDataSet, nullptr, this, nullptr);
    m_boundDataSet = ds;
    m_sortMarked.clear();
    for (const auto &c : m_columns)
        c->m_marker = SortMarker::None;
    if (ds) {
        connect(ds, &DataSet::rowsReset, this, [this] {
            DataSet *d = dataSet();
            // m_sorting is set while applySort runs, so a handler that closes and reopens the
            // dataset keeps the marks.
            if (d && !d->active() && !m_sortMarked.isEmpty() && !m_sorting) {
                // A closed dataset forgets its order: so do the titles.
                for (GridColumn *c : std::as_const(m_sortMarked))
                    c->m_marker = SortMarker::None;
                m_sortMarked.clear();
                m_titleHeader->viewport()->update();
                emit sortMarkersChanged();
            }
            // Automatic columns follow the field definitions each time the rows are reset.
            if (!m_declared)
                rebuildAutoColumns();
            fitDateColumns();
        });
    }
    // Columns and date widths are settled before the model and the sum list receive the dataset;
    // the current row is selected last.
    if (!m_declared)
        rebuildAutoColumns();
    fitDateColumns();
    m_model->setDataSet(ds);
    m_sums->setDataSet(ds);
    refreshSumFields();
    syncCurrentFromDataSet();
}

void DBGrid::dataSetStateChanged()
{
    // Entering and leaving an insert adds and removes a row: the current row goes with it.
    syncCurrentFromDataSet();
}

// ---------------------------------------------------------------- columns

GridColumn *DBGrid::columnAtLogical(int logical) const
{
    // Out-of-range indexes give nullptr rather than failing.
    return logical >= 0 && logical < int(m_columns.size()) ? m_columns[logical].get() : nullptr;
}

GridColumn *DBGrid::addColumn(const GridColumnDef &def)
{
    // The first declared column ends automatic mode. Columns built from field definitions are
    // discarded, and later resets no longer rebuild them.
    if (!m_declared) {
        m_declared = true;
        if (!m_columns.empty())
            clearColumns();
    }
    const int logical = int(m_columns.size());
    // The new column's logical index is the current count, e.g. a third column gets 2.
    m_columns.push_back(std::unique_ptr<GridColumn>(new GridColumn(this, logical, def)));
    m_model->appendColumn({def.fieldName, def.title, def.checkBox, def.readOnly});
    GridColumn *col = m_columns.back().get();
    m_titleHeader->resizeSection(logical, def.width);
    m_titleHeader->setSectionHidden(logical, !def.visible);
    refreshSumFields();
    m_footer->update();
    emit columnsChanged();
    return col;
}

void DBGrid::setColumns(const QVector<GridColumnDef> &defs)
{
    // The whole set reaches the model in one setColumns call after clearColumns empties it.
    clearColumns();
    m_declared = true;
    QVector<ModelColumn> modelColumns;
    for (const GridColumnDef &s : defs) {
        m_columns.push_back(std::unique_ptr<GridColumn>(new GridColumn(this, int(m_columns.size()), s)));
        modelColumns.append({s.fieldName, s.title, s.checkBox, s.readOnly});
    }
    m_model->setColumns(modelColumns);
    for (const auto &c : m_columns) {
        m_titleHeader->resizeSection(c->m_logical, c->width());
        m_titleHeader->setSectionHidden(c->m_logical, !c->visible());
    }
    refreshSumFields();
    // Section sizes were set directly, so scroll ranges and the footer area are recomputed.
    updateGeometries();
    m_footer->update();
    emit columnsChanged();
}

void DBGrid::clearColumns()
{
    m_sortMarked.clear();
    m_columns.clear();
    m_model->setColumns({});
    refreshSumFields();
    m_footer->update();
    emit columnsChanged();
}

void DBGrid::rebuildAutoColumns()
{
    // Declared columns are never replaced. The flag blocks re-entry while setColumns below runs
    // and emits its signals.
    if (m_declared || m_rebuildingColumns)
        return;
    DataSet *ds = dataSet();
    QStringList want;
    if (ds && ds->active())
        for (const FieldDef &d : ds->fieldDefs())
            want << d.name;
    QStringList have;
    for (const auto &c : m_columns)
        have << c->fieldName();
    // The same names in the same order keep the columns and any widths the user set. A closed
    // dataset or one without fields keeps the last columns instead of clearing them.
    if (want == have || want.isEmpty())
        return;
    m_rebuildingColumns = true;
    QVector<GridColumnDef> defs;
    for (const QString &n : want)
        defs.append({n, n, 64, true, false, false, {}});
    setColumns(defs);
    // setColumns set m_declared; it is reset so these columns stay automatic and can be rebuilt.
    m_declared = false;
    m_rebuildingColumns = false;
}

void DBGrid::fitDateColumns()
{
    // A date-time column declared narrower than the date and time it shows would cut them
    // ("2026-12-1…"): it is widened to the text once its field's type is known. A column the
    // user narrows afterwards stays as the user left it.
    DataSet *ds = dataSet();
    if (!ds || !ds->active())
        return;
    // The needed width is a fixed sample date-time formatted as the cells format it, plus the
    // focus frame's margin on both sides and 8 pixels.
    const int needed = fontMetrics().horizontalAdvance(formatDateTime(QDateTime(QDate(2088, 12, 28), QTime(20, 58, 58)))) +
                       2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 8;
    for (const auto &c : m_columns) {
        // A column is fitted once, so a width the user sets later survives further resets.
        if (c->m_dateFitted)
            continue;
        const Field *f = ds->findField(c->fieldName());
        // Only columns whose field has DateTime type are widened; unknown fields are skipped and
        // retried on the next call.
        if (!f || f->dataType() != FieldType::DateTime)
            continue;
        c->m_dateFitted = true;
        if (c->width() < needed)
            c->setWidth(needed);
    }
}

// index is a visual position, so column(0) is the leftmost column after the user moves columns;
// hidden columns still count.
GridColumn *DBGrid::column(int index) const
{
    if (index < 0 || index >= int(m_columns.size()))
        return nullptr;
    return columnAtLogical(m_titleHeader->logicalIndex(index));
}

QList<GridColumn *> DBGrid::columns() const
{
    QList<GridColumn *> out;
    for (int i = 0; i < int(m_columns.size()); ++i)
        out.append(column(i));
    return out;
}

GridColumn *DBGrid::columnByField(const QString &fieldName) const
{
    // Returns the first match in visual order, ignoring case.
    for (GridColumn *c : columns())
        if (c->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

void DBGrid::moveColumn(int from, int to)
{
    const int n = int(m_columns.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    // Positions are visual; logical indexes and model columns do not change.
    m_titleHeader->moveSection(from, to);
}

void DBGrid::columnDefChanged(GridColumn *column)
{
    const int logical = column->m_logical;
    m_model->setColumn(logical, {column->fieldName(), column->title(), column->checkBox(), column->readOnly()});
    m_titleHeader->setSectionHidden(logical, !column->visible());
    // A hidden section is not resized. When shown, it gets the column's width if it differs.
    if (column->visible() && m_titleHeader->sectionSize(logical) != column->width())
        m_titleHeader->resizeSection(logical, column->width());
    refreshSumFields();
    m_titleHeader->viewport()->update();
    updateGeometries();
    m_footer->update();
    emit columnsChanged();
}

// Returns the first shown section in visual order, as a logical index; -1 when every section is
// hidden or there are none.
int DBGrid::firstVisibleLogical() const
{
    for (int v = 0; v < m_titleHeader->count(); ++v) {
        const int l = m_titleHeader->logicalIndex(v);
        if (!m_titleHeader->isSectionHidden(l))
            return l;
    }
    return -1;
}

GridColumn *DBGrid::selectedColumn() const
{
    const QModelIndex cur = currentIndex();
    return cur.isValid() ? columnAtLogical(cur.column()) : nullptr;
}

bool DBGrid::setSelectedField(const QString &fieldName)
{
    GridColumn *col = columnByField(fieldName);
    if (!col || !col->visible())
        return false;
    // Uses the dataset's current row. With none, it uses the view's current row, or else row 0.
    int row = m_model->currentModelRow();
    if (row < 0)
        row = currentIndex().isValid() ? currentIndex().row() : 0;
    // An empty grid has no row 0, so nothing is selected.
    if (row >= m_model->rowCount())
        return false;
    // Keeps currentChanged from moving the dataset while the column changes.
    m_syncing = true;
    selectionModel()->setCurrentIndex(m_model->index(row, col->m_logical),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_syncing = false;
    scrollTo(currentIndex());
    return true;
}

// ---------------------------------------------------------------- footers

void DBGrid::setFooterRowCount(int rows)
{
    // Negative counts are treated as no footer rows.
    m_footerRows = std::max(0, rows);
    updateGeometries();
    m_footer->update();
}

void DBGrid::setFooterColor(const QColor &color)
{
    m_footerColor = color;
    m_footer->update();
}

QWidget *DBGrid::footerWidget() const { return m_footer; }

QRect DBGrid::footerCellRect(const GridColumn *column, int footerRow) const
{
    if (!column || column->grid() != this || footerRow < 0 || footerRow >= m_footerRows)
        return {};
    const int logical = column->m_logical;
    if (m_titleHeader->isSectionHidden(logical))
        return {};
    // Converts viewport x to footer x: the footer starts at the frame edge, while the viewport
    // starts after the indicator column.
    const int origin = viewport()->geometry().left() - m_footer->x();
    const int h = defaultRowHeight();
    // Footer row n starts at n times the row height, e.g. row 1 of 18-pixel rows at y 18.
    return QRect(origin + m_titleHeader->sectionViewportPosition(logical), footerRow * h,
                 m_titleHeader->sectionSize(logical), h);
}

void DBGrid::refreshSumFields()
{
    QStringList fields;
    // Each field with a Sum footer is listed once, compared without case. The SumList is reset
    // only when the list or its order differs.
    for (const auto &c : m_columns)
        for (const GridFooter &f : c->footers())
            if (f.valueType == FooterValueType::Sum && !c->fieldName().isEmpty() &&
                !fields.contains(c->fieldName(), Qt::CaseInsensitive))
                fields << c->fieldName();
    if (fields != m_sums->fields())
        m_sums->setFields(fields);
}

QString DBGrid::footerText(const GridColumn *column, int footerRow) const
{
    if (!column || footerRow < 0 || footerRow >= column->footerCount())
        return {};
    const GridFooter &f = column->footers()[footerRow];
    switch (f.valueType) {
    case FooterValueType::StaticText:
        return f.value;
    case FooterValueType::Sum:
        if (!m_sums->active() || column->fieldName().isEmpty())
            return {};
        // Sums use up to 15 significant digits in 'g' form, e.g. 1234.5 gives "1234.5" and 1e20
        // gives "1e+20".
        return QString::number(m_sums->sum(column->fieldName()), 'g', 15);
    case FooterValueType::RecordCount:
        // While the sum list is inactive, the count shows blank.
        return m_sums->active() ? QString::number(m_sums->recordCount()) : QString();
    case FooterValueType::None:
        break;
    }
    return {};
}

// ---------------------------------------------------------------- titles and sorting

void DBGrid::setUseMultiTitle(bool on)
{
    m_multiTitle = on;
    m_titleHeader->updateGeometry();
    updateGeometries();
    m_titleHeader->viewport()->update();
}

QList<GridColumn *> DBGrid::sortMarkedColumns() const { return m_sortMarked; }

void DBGrid::setSortMarker(GridColumn *column, SortMarker marker, bool keepOthers)
{
    // Without keepOthers, every other mark is cleared first. m_sortMarked therefore lists columns
    // in the order they were marked, which is the key order sortKeysOf produces.
    if (!keepOthers) {
        for (GridColumn *c : std::as_const(m_sortMarked))
            if (c != column)
                c->m_marker = SortMarker::None;
        m_sortMarked.clear();
    }
    if (column) {
        column->m_marker = marker;
        // Setting None removes the column from the marked list.
        if (marker == SortMarker::None)
            m_sortMarked.removeAll(column);
        else if (!m_sortMarked.contains(column))
            m_sortMarked.append(column);
    }
    m_titleHeader->viewport()->update();
    emit sortMarkersChanged();
}

void DBGrid::clearSortMarkers() { setSortMarker(nullptr, SortMarker::None, false); }

void DBGrid::sectionClicked(int logical)
{
    titleClick(columnAtLogical(logical), m_titleHeader->lastModifiers);
}

void DBGrid::titleClick(GridColumn *column, Qt::KeyboardModifiers modifiers)
{
    // Only columns whose title acts as a button react. The signal goes out before any automatic
    // marking.
    if (!column || !column->titleButton())
        return;
    emit titleBtnClick(column->index(), column);
    if (!m_autoSortMarking)
        return;
    // Ctrl adds a further key only with multi-sort marking; a plain click leaves this column as
    // the only key.
    const bool add = m_multiSortMarking && modifiers.testFlag(Qt::ControlModifier);
    // Down turns to Up, and anything else turns to Down, so an unmarked column starts with Down.
    const SortMarker next = column->sortMarker() == SortMarker::Down ? SortMarker::Up : SortMarker::Down;
    setSortMarker(column, next, add);
    applySort();
}

QVector<SortKey> DBGrid::sortKeysOf(const DataSet &dataSet) const
{
    QVector<SortKey> keys;
    // Marked columns whose field the dataset lacks are left out of the keys.
    for (GridColumn *c : m_sortMarked) {
        Field *f = dataSet.findField(c->fieldName());
        if (f)
            keys.append({f->index(), c->sortMarker() == SortMarker::Up, false});
    }
    return keys;
}

void DBGrid::applySort()
{
    DataSet *ds = dataSet();
    if (!ds || !ds->active())
        return;
    const QScopedValueRollback<bool> sorting(m_sorting, true); // a re-query keeps the marks
    try {
        ds->checkBrowseMode(); // a pending record is posted before the rows move
        // beginReorder and endReorder stay paired: the inner catch ends the reorder before
        // rethrowing.
        m_sums->beginReorder();
        try {
            if (m_sortHandler)
                m_sortHandler(*this, *ds);
            else
                ds->setSortKeys(sortKeysOf(*ds));
        } catch (...) {
            m_sums->endReorder();
            throw;
        }
        m_sums->endReorder();
    } catch (...) {
        // Errors are shown, not passed on; the current row is resynced either way.
        Dialogs::showCurrentError();
    }
    syncCurrentFromDataSet();
}

void DBGrid::applyFilter()
{
    DataSet *ds = dataSet();
    // No filter handler means no filtering.
    if (!ds || !ds->active() || !m_filterHandler)
        return;
    try {
        m_filterHandler(*this, *ds);
    } catch (...) {
        Dialogs::showCurrentError();
    }
}

// ---------------------------------------------------------------- operations

void DBGrid::setAllowedOperations(GridOperations ops)
{
    m_operations = ops;
    applyEditTriggers();
}

void DBGrid::applyEditTriggers()
{
    // Cells are editable only with Update, but edit triggers open with any of Update, Insert or
    // Append.
    m_model->setEditable(m_operations.testFlag(GridOperation::Update));
    const bool any = m_operations.testFlag(GridOperation::Update) || m_operations.testFlag(GridOperation::Insert) ||
                     m_operations.testFlag(GridOperation::Append);
    setEditTriggers(any ? (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed)
                        : QAbstractItemView::NoEditTriggers);
}

int DBGrid::defaultRowHeight() const { return m_indicator->defaultSectionSize(); }

void DBGrid::setDefaultRowHeight(int pixels)
{
    // A height under 8 pixels lowers the minimum to match, so the section can be that small.
    m_indicator->setMinimumSectionSize(std::min(8, pixels));
    m_indicator->setDefaultSectionSize(pixels);
    updateGeometries();
}

QList<int> DBGrid::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &i : selectionModel()->selectedRows())
        rows.append(i.row());
    // The selection model lists rows in selection order; they are returned in ascending order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void DBGrid::clearSelectedRows() { selectionModel()->clearSelection(); }

void DBGrid::insertRecord(bool append)
{
    DataSet *ds = dataSet();
    if (!ds || !ds->active())
        return;
    try {
        append ? ds->append() : ds->insert();
    } catch (...) {
        Dialogs::showCurrentError();
    }
    syncCurrentFromDataSet();
}

void DBGrid::deleteRecord()
{
    DataSet *ds = dataSet();
    if (!ds || !ds->active() || ds->isEmpty())
        return;
    // The dialog defaults to Cancel; any answer but Ok leaves the record.
    if (m_confirmDelete &&
        Dialogs::show(QStringLiteral("删除记录?"), QStringLiteral("确认"), Dialogs::Icon::Question,
                      Dialogs::Ok | Dialogs::Cancel, Dialogs::Cancel) != Dialogs::Ok)
        return;
    try {
        ds->deleteRecord();
    } catch (...) {
        Dialogs::showCurrentError();
    }
    syncCurrentFromDataSet();
}

void DBGrid::moveToNextCell()
{
    const QModelIndex cur = currentIndex();
    if (!cur.isValid())
        return;
    const int vis = m_titleHeader->visualIndex(cur.column());
    // Walks the visual positions to the right, skipping hidden sections. Past the last shown
    // column it goes to the first shown column of the next row; on the last row it stays.
    for (int v = vis + 1; v < m_titleHeader->count(); ++v) {
        const int l = m_titleHeader->logicalIndex(v);
        if (!m_titleHeader->isSectionHidden(l)) {
            setCurrentIndex(m_model->index(cur.row(), l));
            return;
        }
    }
    const int first = firstVisibleLogical();
    if (first >= 0 && cur.row() + 1 < m_model->rowCount())
        setCurrentIndex(m_model->index(cur.row() + 1, first));
}

void DBGrid::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is dropped, so keypad Enter and keypad Delete behave like the main keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    DataSet *ds = dataSet();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Only outside a cell editor; inside one, Enter is handled by closeEditor.
        if (m_enterAsTab && mods == Qt::NoModifier && state() != QAbstractItemView::EditingState) {
            moveToNextCell();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        // Escape cancels the record's edits only when no cell editor is open; an open editor
        // receives it first.
        if (ds && ds->isEditing() && state() != QAbstractItemView::EditingState) {
            ds->cancel();
            syncCurrentFromDataSet();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Insert:
        if (mods == Qt::NoModifier && m_operations.testFlag(GridOperation::Insert)) {
            insertRecord(false);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Delete:
        // Only Ctrl+Delete deletes, so Delete alone stays with the view.
        if (mods == Qt::ControlModifier && m_operations.testFlag(GridOperation::Delete)) {
            deleteRecord();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Down:
        // Down on the last row appends a record, unless an insert is already pending.
        if (mods == Qt::NoModifier && m_operations.testFlag(GridOperation::Append) && ds && ds->active() &&
            ds->state() != DataSetState::Insert && currentIndex().row() == m_model->rowCount() - 1) {
            insertRecord(true);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

void DBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    // Enter in a cell editor commits the cell and, like Tab, goes on to the next cell.
    if (hint == QAbstractItemDelegate::SubmitModelCache && m_enterAsTab)
        moveToNextCell();
}

// ---------------------------------------------------------------- current record

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    m_indicator->viewport()->update();
    // Changes made by syncCurrentFromDataSet or setSelectedField do not move the dataset back.
    if (m_syncing || !current.isValid())
        return;
    // The same row as the dataset's record is a column change only.
    if (current.row() == m_model->currentModelRow())
        return;
    moveDataSetTo(current.row());
}

void DBGrid::moveDataSetTo(int modelRow)
{
    DataSet *ds = dataSet();
    if (!ds || !ds->active())
        return;
    // A persistent index follows the target row if posting moves rows, and becomes invalid if that
    // row goes away.
    const QPersistentModelIndex target(m_model->index(modelRow, 0));
    try {
        // Posting the record being edited may move rows (an insert takes its sorted place).
        ds->checkBrowseMode();
        if (target.isValid()) {
            // Model rows map to view rows; record numbers start at 1, so view row 0 is record 1.
            const int view = m_model->viewRowOf(target.row());
            if (view >= 0)
                ds->setRecNo(view + 1);
        }
    } catch (...) {
        Dialogs::showCurrentError();
    }
    syncCurrentFromDataSet();
}

void DBGrid::syncCurrentFromDataSet()
{
    m_indicator->viewport()->update();
    const int row = m_model->currentModelRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex cur = currentIndex();
    // The current column is kept; with no current index, the first shown column is used.
    if (cur.isValid() && cur.row() == row)
        return;
    const int col = cur.isValid() ? cur.column() : firstVisibleLogical();
    if (col < 0)
        return;
    m_syncing = true;
    selectionModel()->setCurrentIndex(m_model->index(row, col),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_syncing = false;
    scrollTo(currentIndex());
}

// ---------------------------------------------------------------- geometry

void DBGrid::updateGeometries()
{
    // setViewportMargins and the base class can call updateGeometries again; m_inGeometry stops
    // the recursion.
    if (m_inGeometry)
        return;
    m_inGeometry = true;
    QTableView::updateGeometries();
    // The footer rows take the bottom of the viewport's room, under the columns.
    const int footerHeight = m_footerRows > 0 ? m_footerRows * defaultRowHeight() + 1 : 0;
    const QMargins m = viewportMargins();
    if (m.bottom() != footerHeight) {
        setViewportMargins(m.left(), m.top(), m.right(), footerHeight);
        const QRect vg = viewport()->geometry();
        // The indicator header is placed again in the new left margin at the viewport's reduced
        // height.
        if (!m_indicator->isHidden())
            m_indicator->setGeometry(vg.left() - m.left(), vg.top(), m.left(), vg.height());
    }
    // Scroll range for the smaller viewport.
    const int rows = m_model->rowCount();
    const int h = std::max(1, defaultRowHeight());
    const int vh = viewport()->height();
    if (verticalScrollMode() == QAbstractItemView::ScrollPerItem) {
        // Per-item scrolling counts rows: with 100 rows and 10 fitting, the range is 0 to 90 and a
        // page is 10 rows. At least one row counts as fitting.
        const int fit = std::max(1, vh / h);
        verticalScrollBar()->setRange(0, std::max(0, rows - fit));
        verticalScrollBar()->setPageStep(fit);
    } else {
        verticalScrollBar()->setRange(0, std::max(0, rows * h - vh));
        verticalScrollBar()->setPageStep(vh);
    }
    updateFooterGeometry();
    m_inGeometry = false;
}

void DBGrid::updateFooterGeometry()
{
    if (m_footerRows <= 0) {
        m_footer->hide();
        return;
    }
    const QRect vg = viewport()->geometry();
    const int left = frameWidth();
    // The footer spans from the frame's left edge to the viewport's right edge, just below the
    // viewport, so it also covers the indicator column.
    m_footer->setGeometry(left, vg.bottom() + 1, vg.right() + 1 - left, m_footerRows * defaultRowHeight() + 1);
    m_footer->show();
    m_footer->raise();
    m_footer->update();
}

void DBGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Only horizontal scrolling moves footer cells, which follow the columns.
    if (dx != 0)
        m_footer->update();
}

} // namespace kv
