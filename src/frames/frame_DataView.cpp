/*
 * A grid frame: a hidden caption label above a DBGrid with footers, a print component and a data
 * source, wired to the registered sort and filter features. On first show, frameCreated fixes the
 * layout section and optionally widens the declared widths to the font. It then restores saved
 * widths and column order from the settings ini file and adds the record-count footer. The
 * destructor saves the layout back to that section. The grid is disabled while its dataset is
 * edited, and the cell hooks number the rows and stripe them by view position.
 */
#include "frames/frame_DataView.h"

#include <cmath>
#include <QFontMetricsF>

#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "frames/SortFeatures.h"
#include "ui/Dialogs.h"
#include "util/IniFile.h"

namespace kv {

namespace {

// The settings file for frames without a path of their own; the module's load sets it through
// setDefaultSettingsPath.
QString &defaultPath()
{
    static QString path;
    return path;
}

// Colours of the workstation's palette, given as blue-green-red numbers.
QColor bgr(unsigned value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

const QString kRecordCountCaption = QStringLiteral("记录数");
const QString kRowNumberCaption = QStringLiteral("序号");
const QString kFieldIndexKey = QStringLiteral("FieldIndex");

// The window a frame belongs to: the top of its widget chain, or the widget that sits in an
// MDI sub-window.
QWidget *formOf(QWidget *w)
{
    // Stops at the first real window, or at the widget sitting directly in an MDI sub-window, so a
    // frame on a sub-window form names that form rather than the main window.
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (p->isWindow())
            return p;
        QWidget *up = p->parentWidget();
        if (up && up->inherits("QMdiSubWindow"))
            return p;
    }
    return nullptr;
}

// Only visible columns match, case-insensitively; when a field appears twice the first one wins.
GridColumn *firstVisibleByField(DBGrid *grid, const QString &name)
{
    for (GridColumn *c : grid->columns())
        if (c->visible() && c->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

} // namespace

TDataView::TDataView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DataView"));
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    setFont(font);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QLabel(QStringLiteral("在这里描述您下面的表的意义"), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(16);
    Panel1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Panel1->setVisible(false);
    layout->addWidget(Panel1);

    DataViewGrid = new DBGrid(this);
    DataViewGrid->setObjectName(QStringLiteral("DataViewGrid"));
    DataViewGrid->setFocusPolicy(Qt::ClickFocus); // not a tab stop
    DataViewGrid->setFrameShape(QFrame::StyledPanel);
    DataViewGrid->setAllowedOperations({});
    DataViewGrid->setEnterAsTab(true);
    DataViewGrid->setAutoSortMarking(true);
    DataViewGrid->setMultiSortMarking(true);
    DataViewGrid->setSortLocal(true);
    // The row-number drawing below does nothing unless this sum list is active.
    DataViewGrid->sumList()->setActive(true);
    DataViewGrid->setFooterRowCount(2);
    DataViewGrid->setFooterColor(bgr(16768477));
    DataViewGrid->setUseMultiTitle(true);
    layout->addWidget(DataViewGrid, 1);

    DataViewPrint = new GridPrintComponent(DataViewGrid, this);
    DataViewPrint->setObjectName(QStringLiteral("DataViewPrint"));
    DataViewPrint->settings.marginsMm = QMarginsF(2.0, 2.0, 2.0, 2.0);
    DataViewPrint->settings.pageHeader = {QStringLiteral("宋体"), 14, true, true};
    DataViewPrint->settings.pageFooter = {QStringLiteral("宋体"), 14, false, true};

    DS = new DataSource(this);
    DS->setObjectName(QStringLiteral("DS"));
    DataViewGrid->setDataSource(DS);
    DS->onStateChange = [this](DataSource &sender) { DSStateChange(sender); };

    // Sorting and filtering go through the registered dataset features, so the grid needs no
    // knowledge of the dataset's class.
    DataViewGrid->setSortHandler(applyGridSorting);
    DataViewGrid->setFilterHandler(applyGridFilter);
    DataViewGrid->onDrawColumnCell = [this](DBGrid &grid, QPainter *painter, const QRect &rect, GridColumn *column,
                                            int row, QStyle::State state) {
        DataViewGridDrawColumnCell(grid, painter, rect, column, row, state);
    };
    DataViewGrid->onGetCellParams = [this](DBGrid &grid, GridColumn *column, int row, QColor &background) {
        DataViewGridGetCellParams(grid, column, row, background);
    };
    connect(DataViewGrid, &DBGrid::titleBtnClick, this, &TDataView::DataViewGridTitleBtnClick);
}

TDataView::~TDataView()
{
    // A frame that was never shown never restored its layout, so it does not write over the saved
    // one.
    if (!m_created)
        return;
    try {
        saveLayout();
    } catch (...) {
        // A destructor cannot pass the error on: show it, so a lost layout does not go unnoticed.
        Dialogs::showCurrentError();
    }
}

// ---------------------------------------------------------------- settings file

void TDataView::setDefaultSettingsPath(const QString &path) { defaultPath() = path; }

QString TDataView::defaultSettingsPath() { return defaultPath(); }

QString TDataView::settingsPath() const
{
    return m_settingsPath.isEmpty() ? defaultPath() : m_settingsPath;
}

QString TDataView::layoutSection() const
{
    // The section is fixed at creation, so a later rename does not move where the layout is saved.
    if (!m_section.isEmpty())
        return m_section;
    // Grid, frame, window: innermost last, up to the first that has no name.
    QStringList names;
    names << DataViewGrid->objectName();
    if (!objectName().isEmpty()) {
        names.prepend(objectName());
        if (QWidget *form = formOf(const_cast<TDataView *>(this)); form && !form->objectName().isEmpty())
            names.prepend(form->objectName());
    }
    // Example: window "frmA", frame "DataView1" and grid "DataViewGrid" give
    // "frmA.DataView1.DataViewGrid.". An unnamed frame gives "DataViewGrid.", and only an unnamed
    // grid gives an empty section.
    if (names.last().isEmpty())
        return {};
    QString section;
    for (const QString &n : std::as_const(names))
        section += n + QLatin1Char('.');
    return section;
}

void TDataView::SaveColumnLayout(const QString &path)
{
    IniFile ini(path);
    const QString section = layoutSection();
    QString order;
    for (GridColumn *c : DataViewGrid->columns()) {
        // Hidden, unbound or untitled columns are neither sized nor ordered. Each stored name is
        // followed by ";", which RestoreColumnLayout relies on.
        if (!c->visible() || c->fieldName().isEmpty() || c->title().isEmpty())
            continue;
        order += c->fieldName() + QLatin1Char(';');
        ini.writeInteger(section, c->fieldName(), c->width());
    }
    ini.writeString(section, kFieldIndexKey, order);
    ini.save();
}

void TDataView::fitDeclaredWidthsToFont()
{
    constexpr double kDesignDigits = 60.0; // ten digits of the design font at 9 points
    const QFontMetricsF metrics(DataViewGrid->font());
    // Example: if ten digits measure 90 pixels, the scale is 1.5 and a declared width of 100
    // becomes 150. A font no wider than the design never narrows a column.
    const double scale = metrics.horizontalAdvance(QStringLiteral("0123456789")) / kDesignDigits;
    // A waybill number is what a clerk reads first: its column holds twelve digits whole.
    const int wholeWaybill = int(std::ceil(metrics.horizontalAdvance(QStringLiteral("000000000000")))) + 10;
    for (int i = 0; i < DataViewGrid->columnCount(); ++i) {
        GridColumn *c = DataViewGrid->column(i);
        int width = scale > 1.0 ? int(std::ceil(c->width() * scale)) : c->width();
        // The waybill column gets this floor even when the scale is at or below one.
        if (c->fieldName().compare(QLatin1String("BILL_CODE"), Qt::CaseInsensitive) == 0)
            width = std::max(width, wholeWaybill);
        if (width != c->width())
            c->setWidth(width);
    }
}

void TDataView::RestoreColumnLayout(const QString &path)
{
    // Without a file the declared layout stands, as on a first start.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    IniFile ini(path);
    const QString section = layoutSection();
    // Every name is followed by ";": text after the last one is no name.
    QStringList names = ini.readString(section, kFieldIndexKey).split(QLatin1Char(';'));
    // Example: "A;B;" splits into "A", "B" and "", and the last is dropped; an empty value gives
    // one empty item and so no names.
    names.removeLast();

    for (const QString &name : std::as_const(names)) {
        if (name.isEmpty())
            continue;
        GridColumn *col = firstVisibleByField(DataViewGrid, name);
        if (!col)
            continue;
        // A stored width of 0, or none at all, keeps the current width.
        const int width = ini.readInteger(section, name, 0);
        if (width != 0)
            col->setWidth(width);
    }
    // Positions count only the names that found a visible column, so a saved field missing from
    // the grid leaves no gap.
    int position = 0;
    for (const QString &name : std::as_const(names)) {
        if (name.isEmpty())
            continue;
        GridColumn *col = firstVisibleByField(DataViewGrid, name);
        if (!col)
            continue;
        col->setIndex(position);
        ++position;
    }
}

// ---------------------------------------------------------------- creation and destruction

void TDataView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_created)
        frameCreated();
}

void TDataView::frameCreated()
{
    if (m_created)
        return;
    m_created = true;
    m_section = layoutSection();
    // Widths are fitted before the restore, so saved widths override the fitted ones.
    if (m_widthsFollowFont)
        fitDeclaredWidthsToFont();
    try {
        RestoreColumnLayout(settingsPath());
    } catch (...) {
        Dialogs::showCurrentError(); // an unreadable file: the declared layout stays
    }
    addRecordCountFooter();
}

void TDataView::saveLayout()
{
    const QString path = settingsPath();
    // Nothing is saved before creation or without any settings path.
    if (!m_created || path.isEmpty())
        return;
    SaveColumnLayout(path);
}

void TDataView::addRecordCountFooter()
{
    if (DataViewGrid->columnCount() == 0)
        return;
    bool placed = false;
    for (GridColumn *c : DataViewGrid->columns()) {
        // The caption and the record count go in two footer rows of the first visible bound column
        // only. Every visible column without a title button gets one.
        if (!placed && c->visible() && !c->fieldName().isEmpty()) {
            c->addFooter();
            c->addFooter();
            c->setFooter(0, {Qt::AlignCenter, FooterValueType::StaticText, kRecordCountCaption});
            c->setFooter(1, {Qt::AlignCenter, FooterValueType::RecordCount, QString()});
            placed = true;
        }
        if (!c->titleButton() && c->visible())
            c->setTitleButton(true);
    }
}

// ---------------------------------------------------------------- handlers

void TDataView::DSStateChange(DataSource &sender)
{
    const DataSetState state = sender.state();
    // The enabled flag is tested before it is set, so a state change that keeps the same editing
    // status changes nothing.
    const bool editing = isEditState(state);
    if (editing) {
        if (DataViewGrid->isEnabled())
            DataViewGrid->setEnabled(false);
    } else if (!DataViewGrid->isEnabled()) {
        DataViewGrid->setEnabled(true);
    }
    // The dataset's controls are not re-enabled from here: they are only ever held still by a
    // scoped DataSet::ControlsDisabled, which lets them go on every path, so no disable is left
    // behind for this handler to undo; releasing one here would take its level from a scope
    // still running (a batch over the rows, say) and set the controls following every row.
}

void TDataView::DataViewGridTitleBtnClick(int, GridColumn *)
{
    // A title click, which may re-sort the rows, clears the selected rows.
    DataViewGrid->clearSelectedRows();
}

void TDataView::DataViewGridDrawColumnCell(DBGrid &grid, QPainter *painter, const QRect &rect, GridColumn *column,
                                           int modelRow, QStyle::State)
{
    // Only a column titled with the row-number caption and tagged kRowNumberTag is numbered.
    if (!column || column->title() != kRowNumberCaption || column->tag() != kRowNumberTag)
        return;
    if (!grid.sumList()->active())
        return;
    // Numbers follow the view position, so after a sort or filter the top visible row shows "1".
    const int view = grid.dataModel()->viewRowOf(modelRow);
    if (view < 0)
        return; // the record being inserted has no number yet
    painter->setClipRect(rect);
    painter->setPen(grid.palette().color(QPalette::Text));
    painter->drawText(QRect(rect.left() + 3, rect.top() + 2, rect.width() - 3, rect.height() - 2),
                      Qt::AlignLeft | Qt::AlignTop, QString::number(view + 1));
}

void TDataView::DataViewGridGetCellParams(DBGrid &grid, GridColumn *, int modelRow, QColor &background)
{
    if (!m_rowColouring)
        return;
    const int view = grid.dataModel()->viewRowOf(modelRow);
    if (view < 0)
        return;
    // Odd view numbers (1, 3, …) take the first colour and even ones the second. The stripes stay
    // regular after sorting or filtering.
    background = (view + 1) % 2 == 1 ? bgr(16762052) : bgr(16768477);
}

void TDataView::setRowColouring(bool on)
{
    m_rowColouring = on;
    // Repainting the viewport makes the change show at once.
    DataViewGrid->viewport()->update();
}

} // namespace kv
