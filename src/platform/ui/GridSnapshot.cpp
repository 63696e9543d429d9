/*
 * Records a table view's visible columns in header order, its unhidden model rows and, for a
 * DBGrid, its footers. text and value then read cells from the model on demand: snapshot row i is
 * model row m_rows[i], and snapshot column j is model column m_columns[j].logical.
 */
#include "ui/GridSnapshot.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>

#include "data/DataSet.h"
#include "ui/DBGrid.h"

namespace kv {

namespace {

// Every field type other than the three numeric ones and DateTime becomes Text.
CellKind kindOfField(FieldType type)
{
    switch (type) {
    case FieldType::Integer:
    case FieldType::Float:
    case FieldType::Decimal:
        return CellKind::Number;
    case FieldType::DateTime:
        return CellKind::DateTime;
    default:
        return CellKind::Text;
    }
}

} // namespace

GridSnapshot::GridSnapshot(const QTableView &view) : m_model(view.model()), m_grid(qobject_cast<const DBGrid *>(&view))
{
    if (!m_model)
        return;
    const QHeaderView *header = view.horizontalHeader();
    const DataSet *ds = m_grid ? m_grid->dataSet() : nullptr;
    // Walking the visual positions keeps the user's column order: if column 3 was dragged to the
    // front, logicalIndex(0) is 3.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || view.isColumnHidden(logical))
            continue;
        SnapshotColumn c;
        c.logical = logical;
        c.title = m_model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        c.width = view.columnWidth(logical);
        if (m_grid) {
            const ModelColumn &mc = m_grid->dataModel()->columns().value(logical);
            c.fieldName = mc.fieldName;
            const int field = m_grid->dataModel()->fieldOfColumn(logical);
            // A check-box column takes precedence over its field type; without a data set or a
            // field, the kind stays Text.
            if (mc.checkBox)
                c.kind = CellKind::Check;
            else if (ds && field >= 0)
                c.kind = kindOfField(ds->fieldDefs()[field].type);
        }
        if (c.kind == CellKind::Number)
            c.alignment = Qt::AlignRight | Qt::AlignVCenter;
        else if (c.kind == CellKind::Check)
            c.alignment = Qt::AlignCenter;
        m_columns << c;
    }
    const int rows = m_model->rowCount();
    m_rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        // Only row numbers are stored: with 3 rows of which row 1 is hidden, m_rows is {0, 2}.
        if (!view.isRowHidden(r))
            m_rows << r;
    }
    if (m_grid) {
        readFooters(*m_grid);
        m_footerColor = m_grid->footerColor();
    }
}

void GridSnapshot::readFooters(const DBGrid &grid)
{
    QHash<int, const GridColumn *> byLogical;
    for (const GridColumn *c : grid.columns())
        byLogical.insert(c->logicalIndex(), c);
    const SumList *sums = grid.sumList();
    for (int f = 0; f < grid.footerRowCount(); ++f) {
        // Holds one entry per snapshot column, empty by default; a grid column with fewer than f+1
        // footers leaves its cell empty.
        QVector<SnapshotFooter> row(m_columns.size());
        bool any = false;
        for (int i = 0; i < m_columns.size(); ++i) {
            const GridColumn *c = byLogical.value(m_columns[i].logical);
            if (!c || f >= c->footerCount())
                continue;
            const GridFooter &def = c->footers()[f];
            SnapshotFooter &out = row[i];
            out.text = grid.footerText(c, f);
            out.alignment = def.alignment;
            // A number is attached only to a footer that shows text while the sum list is active,
            // so a Sum footer carries its field's total alongside the text.
            if (!out.text.isEmpty() && sums->active()) {
                if (def.valueType == FooterValueType::Sum)
                    out.number = sums->sum(c->fieldName());
                else if (def.valueType == FooterValueType::RecordCount)
                    out.number = sums->recordCount();
            }
            any = any || !out.text.isEmpty();
        }
        // A footer row that is empty under every visible column is dropped, so footer indexes can
        // differ from the grid's.
        if (any)
            m_footers << row;
    }
}

QString GridSnapshot::text(int row, int column) const
{
    const QModelIndex index = m_model->index(m_rows[row], m_columns[column].logical);
    const QVariant shown = m_model->data(index, Qt::DisplayRole);
    // Display data that is not a string, such as a number or a date, goes through valueToText; a
    // cell without display data falls back to its check state.
    if (shown.isValid()) {
        if (shown.typeId() == QMetaType::QString)
            return shown.toString();
        return valueToText(shown);
    }
    const QVariant check = m_model->data(index, Qt::CheckStateRole);
    if (check.isValid())
        return check.toInt() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
    return QString();
}

QVariant GridSnapshot::value(int row, int column) const
{
    const SnapshotColumn &c = m_columns[column];
    if (c.kind == CellKind::Check)
        return text(row, column);
    QVariant v;
    // A data grid gives the stored value rather than the display text, so numbers and dates keep
    // their types.
    if (m_grid)
        v = m_grid->dataModel()->cellValue(m_rows[row], c.logical);
    else
        v = m_model->data(m_model->index(m_rows[row], c.logical), Qt::DisplayRole);
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::QString && v.toString().isEmpty())
        return {};
    return v;
}

QString GridSnapshot::flatTitle(const QString &title)
{
    QString out = title;
    // With "A|B", the bar becomes a space and simplified() collapses runs of white space, giving
    // "A B".
    out.replace(QLatin1Char('|'), QLatin1Char(' '));
    return out.simplified();
}

} // namespace kv
