#include "SiteReferenceWindow.h"

#include <QVBoxLayout>

#include "data/ClientDataSet.h"
#include "ui/DataSource.h"
#include "util/Error.h"

namespace kv {

SiteReferenceWindow::SiteReferenceWindow(const DataSet &allSite, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SiteReferenceWindow"));
    setWindowTitle(QString::fromUtf8(kTitle));
    setAttribute(Qt::WA_DeleteOnClose);

    m_sites = new ClientDataSet(this);
    m_sites->setObjectName(QStringLiteral("cdsSites"));
    m_sites->copyDataFrom(allSite);
    // Nothing here is meant to change the network: the rows refuse edits as well as the grid.
    m_sites->setCanInsert(false);
    m_sites->setCanModify(false);
    m_sites->setCanDelete(false);

    m_source = new DataSource(this);
    m_source->setObjectName(QStringLiteral("dsSites"));

    m_grid = new DBGrid(this);
    m_grid->setObjectName(QStringLiteral("SiteGrid"));
    m_grid->setAllowedOperations({});
    m_grid->setAutoSortMarking(true);
    m_grid->setMultiSortMarking(true);
    m_grid->setSortLocal(true);
    m_grid->setSortHandler(&SiteReferenceWindow::applyGridSorting);
    m_grid->sumList()->setActive(true);
    m_grid->setFooterRowCount(2);
    m_grid->setFooterColor(QColor(0xDD, 0xDC, 0xFF)); // the footer colour of the module's lists
    m_grid->setColumns(columnTable());
    // The title row has room for a column's place in a sort of several columns, drawn above
    // its marker: at the grid's own height the figure would be cut to a few pixels.
    m_grid->horizontalHeader()->setMinimumHeight(m_grid->horizontalHeader()->fontMetrics().height() * 2 + 4);

    // The record count sits under the first column that shows a field, its caption above it.
    bool placed = false;
    for (GridColumn *c : m_grid->columns()) {
        if (!placed && c->visible() && !c->fieldName().isEmpty()) {
            c->setFooters({GridFooter(Qt::AlignCenter, FooterValueType::StaticText,
                                      QString::fromUtf8(kRecordCountCaption)),
                           GridFooter(Qt::AlignCenter, FooterValueType::RecordCount)});
            placed = true;
        }
        if (c->visible())
            c->setTitleButton(true);
    }

    m_grid->setDataSource(m_source);
    m_source->setDataSet(m_sites);
    m_sites->first();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);
    setFocusProxy(m_grid);
    resize(sizeHint());
}

QSize SiteReferenceWindow::sizeHint() const
{
    // Wide enough for every column beside the row marker and the scroll bar.
    int width = m_grid->verticalHeader()->sizeHint().width() + 2 * m_grid->frameWidth() +
                m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
    for (const GridColumn *c : m_grid->columns())
        if (c->visible())
            width += c->width();
    return QSize(width, 560);
}

SiteReferenceWindow::~SiteReferenceWindow()
{
    // The grid goes before the rows it shows.
    delete m_grid;
    m_grid = nullptr;
}

const QVector<GridColumnDef> &SiteReferenceWindow::columnTable()
{
    static const QVector<GridColumnDef> table{
        {"SITE_CODE", "网点编号", 80, true, true},
        {"SITE_NAME", "网点名称", 140, true, true},
        {"type", "网点类型", 80, true, true},
        {"SUPERIOR_SITE", "所属网点", 140, true, true},
        {"SUPERIOR_FINANCE_CENTER", "所属财务中心", 140, true, true},
    };
    return table;
}

void SiteReferenceWindow::sortByFields(const QStringList &fieldNames)
{
    QList<GridColumn *> columns;
    for (const QString &raw : fieldNames) {
        const QString name = raw.trimmed();
        if (name.isEmpty())
            continue;
        GridColumn *c = m_grid->columnByField(name);
        if (!c || !c->titleButton())
            throw Error(QStringLiteral("网点资料没有可排序的列 %1").arg(name));
        columns << c;
    }
    if (columns.isEmpty())
        return;
    // From no sort at all, so the first click always sorts ascending.
    m_grid->clearSortMarkers();
    for (int i = 0; i < columns.size(); ++i)
        m_grid->titleClick(columns.at(i), i == 0 ? Qt::NoModifier : Qt::ControlModifier);
}

void SiteReferenceWindow::applyGridSorting(DBGrid &grid, DataSet &dataSet)
{
    QString fields, descFields;
    for (const GridColumn *c : grid.sortMarkedColumns()) {
        if (!dataSet.findField(c->fieldName()))
            continue;
        fields += c->fieldName() + QLatin1Char(';');
        if (c->sortMarker() == SortMarker::Up)
            descFields += c->fieldName() + QLatin1Char(';');
    }
    fields.chop(1);
    descFields.chop(1);

    auto *cds = qobject_cast<ClientDataSet *>(&dataSet);
    if (!cds) {
        dataSet.setSortKeys(grid.sortKeysOf(dataSet));
        dataSet.first();
        return;
    }
    const QString index = QString::fromLatin1(kSortIndexName);
    if (cds->hasIndex(index))
        cds->deleteIndex(index);
    if (fields.isEmpty()) {
        cds->setIndexName(QString());
    } else {
        cds->addIndex(IndexDef{index, fields, descFields, QString()});
        cds->setIndexName(index);
    }
    cds->first();
}

} // namespace kv
