/*
 * Searches a grid's shown cells for a text and runs the find dialog that sets up the search.
 * findInGrid numbers the visible cells row by row in the header's visual order and steps from the
 * current cell up or down, wrapping only for All; fits applies the match mode and the case rule.
 * The dialog gathers its controls into GridFindOptions. prepare rebuilds the column list from the
 * current visible columns, and findNext moves the grid's current cell to the hit or shows a box.
 */
#include "ui/GridFindDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/DBGrid.h"
#include "ui/Dialogs.h"

namespace kv {

namespace {

// The logical columns in the order they are shown, the hidden ones left out.
QVector<int> shownColumns(const DBGrid &grid)
{
    QVector<int> out;
    const QHeaderView *header = grid.horizontalHeader();
    // Walks the visual positions, so a column the user dragged is searched where it is shown.
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical))
            out.append(logical);
    }
    return out;
}

bool fits(const QString &cell, const GridFindOptions &o)
{
    const Qt::CaseSensitivity cs = o.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    switch (o.match) {
    case GridFindOptions::Match::WholeCell:
        return cell.compare(o.text, cs) == 0;
    case GridFindOptions::Match::FromStart:
        return cell.startsWith(o.text, cs);
    case GridFindOptions::Match::Anywhere:
        break;
    }
    return cell.contains(o.text, cs);
}

} // namespace

QModelIndex findInGrid(const DBGrid &grid, const GridFindOptions &o, const QModelIndex &from)
{
    const QAbstractItemModel *model = grid.model();
    if (o.text.isEmpty() || !model)
        return {};
    QVector<int> columns = shownColumns(grid);
    // A chosen column that is hidden or unknown leaves the list empty, so nothing is found.
    if (o.logicalColumn >= 0)
        columns = columns.contains(o.logicalColumn) ? QVector<int>{o.logicalColumn} : QVector<int>{};
    const qint64 perRow = columns.size(), cells = qint64(model->rowCount()) * perRow;
    if (cells == 0)
        return {};
    // The cells in shown order are numbered 0..cells-1; the search starts beside `from`.
    qint64 start = -1;
    if (from.isValid()) {
        const int c = int(columns.indexOf(from.column()));
        // Example with 3 searched columns and from in row 2: in the second searched column c = 1
        // and start = 7. In a column that is not searched, c = -1 and start = 6; going down this
        // drops to 5, so step 1 lands on cell 6 itself.
        start = qint64(from.row()) * perRow + std::max(c, 0);
        if (c < 0 && o.direction != GridFindOptions::Direction::Up)
            --start; // a column not searched: its row's first searched cell comes next
    }
    const bool up = o.direction == GridFindOptions::Direction::Up;
    const bool wrap = o.direction == GridFindOptions::Direction::All;
    for (qint64 step = 1; step <= cells; ++step) {
        // With no valid from, start is -1: going down, step 1 gives cell 0; going up, the count
        // runs back from cells, so step 1 gives the last cell.
        qint64 n = up ? (start < 0 ? cells : start) - step : start + step;
        if (n < 0 || n >= cells) {
            if (!wrap)
                break;
            // Reached only with All. With 10 cells, n = 10 becomes 0 and n = -1 becomes 9. The
            // step limit visits each cell at most once, and the starting cell comes last.
            n = ((n % cells) + cells) % cells;
        }
        // n splits back into row n / perRow and searched column n % perRow.
        const QModelIndex index = model->index(int(n / perRow), columns[int(n % perRow)]);
        if (fits(index.data(Qt::DisplayRole).toString(), o))
            return index;
    }
    return {};
}

GridFindDialog::GridFindDialog(DBGrid *grid) : QDialog(grid), m_grid(grid)
{
    setObjectName(QStringLiteral("GridFindDialog"));
    setWindowTitle(QStringLiteral("查找"));
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("FindText"));
    m_column = new QComboBox(this);
    m_column->setObjectName(QStringLiteral("FindColumn"));
    m_match = new QComboBox(this);
    m_match->setObjectName(QStringLiteral("FindMatch"));
    m_match->addItem(QStringLiteral("字段任何部分"), int(GridFindOptions::Match::Anywhere));
    m_match->addItem(QStringLiteral("整个字段"), int(GridFindOptions::Match::WholeCell));
    m_match->addItem(QStringLiteral("字段开头"), int(GridFindOptions::Match::FromStart));
    m_direction = new QComboBox(this);
    m_direction->setObjectName(QStringLiteral("FindDirection"));
    m_direction->addItem(QStringLiteral("全部"), int(GridFindOptions::Direction::All));
    m_direction->addItem(QStringLiteral("向下"), int(GridFindOptions::Direction::Down));
    m_direction->addItem(QStringLiteral("向上"), int(GridFindOptions::Direction::Up));
    m_case = new QCheckBox(QStringLiteral("区分大小写"), this);
    m_case->setObjectName(QStringLiteral("FindMatchCase"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("查找内容"), m_text);
    form->addRow(QStringLiteral("查找范围"), m_column);
    form->addRow(QStringLiteral("匹配"), m_match);
    form->addRow(QStringLiteral("搜索"), m_direction);
    form->addRow(QString(), m_case);
    auto *buttons = new QDialogButtonBox(this);
    m_findNext = buttons->addButton(QStringLiteral("查找下一个"), QDialogButtonBox::ActionRole);
    m_findNext->setObjectName(QStringLiteral("FindNext"));
    m_findNext->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("FindCancel"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(m_findNext, &QPushButton::clicked, this, [this] { findNext(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

GridFindOptions GridFindDialog::options() const
{
    GridFindOptions o;
    o.text = m_text->text();
    // The first entry carries -1 for all columns; every other entry carries a logical index.
    o.logicalColumn = m_column->currentData().toInt();
    o.matchCase = m_case->isChecked();
    o.match = GridFindOptions::Match(m_match->currentData().toInt());
    o.direction = GridFindOptions::Direction(m_direction->currentData().toInt());
    return o;
}

void GridFindDialog::prepare()
{
    if (!m_grid)
        return;
    // The chosen column survives a rebuild: its logical index is selected again if it is still
    // listed, and otherwise the choice falls back to all columns.
    const int was = m_column->currentData().isValid() ? m_column->currentData().toInt() : -1;
    m_column->clear();
    m_column->addItem(QStringLiteral("所有列"), -1);
    for (GridColumn *c : m_grid->columns())
        if (c->visible())
            m_column->addItem(c->title(), c->logicalIndex());
    const int keep = m_column->findData(was);
    m_column->setCurrentIndex(keep >= 0 ? keep : 0);
    m_text->selectAll();
    m_text->setFocus();
}

bool GridFindDialog::findNext()
{
    if (!m_grid)
        return false;
    const GridFindOptions o = options();
    if (o.text.isEmpty())
        return false;
    // The search starts beside the grid's current cell, so repeated clicks move on from each hit.
    const QModelIndex found = findInGrid(*m_grid, o, m_grid->currentIndex());
    if (!found.isValid()) {
        Dialogs::show(QStringLiteral("找不到“%1”。").arg(o.text), windowTitle(), Dialogs::Icon::Information);
        return false;
    }
    m_grid->setCurrentIndex(found);
    m_grid->scrollTo(found);
    return true;
}

} // namespace kv
