/*
 * Builds a query window with a criteria panel over four tab pages, each a data view bound to its
 * own client dataset: sending-site totals, sending detail, dispatch-site totals and dispatch
 * detail. The query command reads the panel and refills the totals dataset of the front totals
 * page, keeping the criteria it used for that side. A double-click on a totals row asks that
 * side's detail with the kept criteria and the row's site, then brings the detail page to the
 * front. Each time a page comes to the front, its view, dataset and Button1 go to
 * RegisterControls; FormShow does this for the first page, which no signal announces.
 */
#include "queries/Ufrm_notAdvanceQuery.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "data/ClientDataSet.h"
#include "frames/frame_DataView.h"
#include "frames/frame_InputList.h"
#include "services/DateServices.h"
#include "ui/Named.h"
#include "ui/DBDateTimeEdit.h"
#include "ui/DBGrid.h"
#include "ui/Dialogs.h"
#include "util/DateText.h"

namespace kv {

namespace {

// A title over the column's sum, the footers of every summed column.
QVector<GridFooter> sumFooters(const QString &title)
{
    // The title footer is centred and the sum footer right-aligned; the summary and detail grids
    // both use it, so every summed column looks the same.
    return {GridFooter(Qt::AlignCenter, FooterValueType::StaticText, title),
            GridFooter(Qt::AlignRight, FooterValueType::Sum)};
}

// Hands a double-click on a data row of a grid to a handler, with that row made current first.
// A double-click anywhere else in the grid (below the last row, on the record being inserted)
// picks no row and is left alone.
class RowDoubleClickWatcher : public QObject {
public:
    // Parenting the watcher to the grid ties its lifetime to the grid. The filter sits on the
    // viewport because an item view's mouse events arrive there, not at the grid itself.
    RowDoubleClickWatcher(DBGrid *grid, std::function<void()> handler)
        : QObject(grid), m_grid(grid), m_handler(std::move(handler))
    {
        grid->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Every path returns false, so the grid still handles the double-click in its usual way
        // after the handler has run.
        if (event->type() != QEvent::MouseButtonDblClick || watched != m_grid->viewport())
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QModelIndex index = m_grid->indexAt(mouse->position().toPoint());
        DataSet *ds = m_grid->dataSet();
        if (!index.isValid() || !ds || !ds->active())
            return false;
        // Maps the model row to the dataset row; a negative result means the click hit no data
        // row.
        const int viewRow = m_grid->dataModel()->viewRowOf(index.row());
        if (viewRow < 0)
            return false;
        try {
            // currentRow is zero-based and setRecNo one-based, so view row 4 becomes record number
            // 5. The record is moved only when it differs, which avoids a needless reposition.
            if (ds->currentRow() != viewRow)
                ds->setRecNo(viewRow + 1);
            m_handler();
        } catch (...) {
            Dialogs::showCurrentError();
        }
        return false;
    }

private:
    DBGrid *m_grid;
    std::function<void()> m_handler;
};

} // namespace

Tfrm_notAdvanceQuery::Tfrm_notAdvanceQuery(QWidget *parent) : Tfrm_BasicBoot(parent)
{
    setObjectName(QStringLiteral("frm_notAdvanceQuery"));
    setWindowTitle(QStringLiteral("大货未入预付款查询"));
    resize(853, 527);

    // The datasets exist before the pages are built, so the setDataSet calls below can bind them.
    cdsSendTotal = named(new ClientDataSet(this), "cdsSendTotal");
    cdsSendDetail = named(new ClientDataSet(this), "cdsSendDetail");
    cdsDispTotal = named(new ClientDataSet(this), "cdsDispTotal");
    cdsDispDetail = named(new ClientDataSet(this), "cdsDispDetail");

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // buildPanel adds Panel1 through layout(), so the vertical layout must already be installed;
    // being added first puts the panel above the tabs.
    buildPanel();

    PageControl1 = named(new QTabWidget(this), "PageControl1");
    DataView1 = addPage(TabSheet1, "TabSheet1", QStringLiteral("寄件网点汇总"), "DataView1");
    DataView2 = addPage(TabSheet2, "TabSheet2", QStringLiteral("寄件网点大货明细"), "DataView2");
    DataView3 = addPage(TabSheet3, "TabSheet3", QStringLiteral("派件网点汇总"), "DataView3");
    DataView4 = addPage(TabSheet4, "TabSheet4", QStringLiteral("派件网点大货明细"), "DataView4");
    // Stretch 1 gives the tabs all the height the fixed 91-pixel panel leaves.
    layout->addWidget(PageControl1, 1);

    DataView1->DS->setDataSet(cdsSendTotal);
    DataView2->DS->setDataSet(cdsSendDetail);
    DataView3->DS->setDataSet(cdsDispTotal);
    DataView4->DS->setDataSet(cdsDispDetail);
    declareSummaryColumns(DataView1, "send_site", QStringLiteral("寄件网点"));
    declareDetailColumns(DataView2, false);
    declareSummaryColumns(DataView3, "dispatch_site", QStringLiteral("派件网点"));
    declareDetailColumns(DataView4, true);
    // Rows of the dispatch detail may be corrected or removed in the grid; nothing sends them,
    // and closing the window asks before they are dropped.
    DataView4->DataViewGrid->setAllowedOperations(GridOperation::Update | GridOperation::Delete);

    // Only the two totals grids react to double-clicks; the detail grids are end points.
    watchRowDoubleClicks(DataView1, &Tfrm_notAdvanceQuery::DataView1DataViewGridDblClick);
    watchRowDoubleClicks(DataView3, &Tfrm_notAdvanceQuery::DataView3DataViewGridDblClick);
    // The connection is made after the tabs are added, so the change to page 0 caused by the first
    // addTab emits nothing here; FormShow covers that first page.
    connect(PageControl1, &QTabWidget::currentChanged, this, &Tfrm_notAdvanceQuery::pageShown);
}

Tfrm_notAdvanceQuery::~Tfrm_notAdvanceQuery() = default;

void Tfrm_notAdvanceQuery::buildPanel()
{
    Panel1 = named(new QFrame(this), "Panel1");
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    // 91 pixels is the input list's 87 plus the 2-pixel top and bottom margins.
    Panel1->setFixedHeight(91);
    auto *row = new QHBoxLayout(Panel1);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(8);

    InputList1 = new TInputList(Panel1);
    InputList1->setFixedSize(156, 87);
    row->addWidget(InputList1);

    GroupBox3 = named(new QGroupBox(QStringLiteral("寄件日期(31天以内)"), Panel1), "GroupBox3");
    auto *dates = new QGridLayout(GroupBox3);
    dates->setContentsMargins(8, 4, 8, 4);
    dates->setHorizontalSpacing(6);
    Label1 = named(new QLabel(QStringLiteral("开始"), GroupBox3), "Label1");
    Label2 = named(new QLabel(QStringLiteral("结束"), GroupBox3), "Label2");
    ehStartDate = named(new DBDateTimeEdit(GroupBox3), "ehStartDate");
    ehEndDate = named(new DBDateTimeEdit(GroupBox3), "ehEndDate");
    for (DBDateTimeEdit *box : {ehStartDate, ehEndDate}) {
        box->setKind(DBDateTimeEdit::Kind::DateTime);
        box->setMinimumWidth(150);
    }
    dates->addWidget(Label1, 0, 0);
    dates->addWidget(ehStartDate, 0, 1);
    dates->addWidget(Label2, 1, 0);
    dates->addWidget(ehEndDate, 1, 1);
    row->addWidget(GroupBox3);

    Button1 = named(new QPushButton(QStringLiteral("查询"), Panel1), "Button1");
    // The button stays hidden, yet it is connected here and handed to RegisterControls on every
    // page.
    Button1->setVisible(false);
    connect(Button1, &QPushButton::clicked, this, &Tfrm_notAdvanceQuery::Button1Click);
    row->addStretch(1);

    // This cast relies on the QVBoxLayout the constructor installs before calling buildPanel.
    static_cast<QVBoxLayout *>(layout())->addWidget(Panel1);
    QWidget::setTabOrder(ehStartDate, ehEndDate);
}

// The sheet is taken by reference so the caller's TabSheet member points at the new page.
TDataView *Tfrm_notAdvanceQuery::addPage(QWidget *&sheet, const char *sheetName, const QString &caption,
                                         const char *viewName)
{
    sheet = named(new QWidget(PageControl1), sheetName);
    auto *fill = new QVBoxLayout(sheet);
    fill->setContentsMargins(0, 0, 0, 0);
    auto *view = named(new TDataView(sheet), viewName);
    fill->addWidget(view);
    PageControl1->addTab(sheet, caption);
    return view;
}

void Tfrm_notAdvanceQuery::declareSummaryColumns(TDataView *view, const char *siteField, const QString &siteTitle)
{
    QVector<GridColumnDef> columns{{QString::fromLatin1(siteField), siteTitle, 100, true, true}};
    const struct {
        const char *field;
        const char *title;
        int width;
    } sums[] = {
        {"ps", "票数", 65},
        {"weight", "重量", 65},
        {"piece_number", "件数", 65},
        {"dispatch_fee", "派件费", 65},
        {"big_goods_fee", "大货费", 65},
        {"send_poundage", "大货手续费", 65},
        {"dispatch_poundage", "派件手续费", 65},
        {"center_accept_fee", "中心收大货费", 90},
    };
    for (const auto &s : sums) {
        const QString title = QString::fromUtf8(s.title);
        // Each sum column gets its own title as the static footer text, above its sum.
        columns.append({QString::fromLatin1(s.field), title, s.width, true, true, false, sumFooters(title)});
    }
    view->DataViewGrid->setColumns(columns);
}

void Tfrm_notAdvanceQuery::declareDetailColumns(TDataView *view, bool dispatchPage)
{
    // visible defaults to true; only the two poundage columns pass false.
    const auto summed = [](const char *field, const char *title, int width, bool visible = true) {
        const QString t = QString::fromUtf8(title);
        return GridColumnDef(QString::fromLatin1(field), t, width, visible, false, false, sumFooters(t));
    };
    // The two detail pages differ only in the fifth argument of REGISTER_SITE and
    // DISPATCH_UNDERLING_SITE, which follows dispatchPage.
    view->DataViewGrid->setColumns({
        {"BL_RECORD_AUDITOR", "录帐", 54, true, false, true},
        {"BILL_CODE", "单号", 100},
        {"SEND_DATE", "寄件日期", 65},
        summed("WEIGHT", "重量", 65),
        summed("PIECE_NUMBER", "件数", 65),
        summed("CENTER_ACCEPT_FEE", "中心收大货费", 80),
        {"DISPATCH_SITE", "结算派件网点", 97},
        summed("BIG_GOODS_FEE", "大货费", 65),
        summed("DISPATCH_FEE", "大货派费", 65),
        {"SEND_SITE", "结算寄件网点", 103},
        {"REGISTER_SITE", "寄件网点", 65, true, dispatchPage},
        {"REMARK", "派件地址", 78},
        {"MODIFIER", "修改人", 65},
        {"DISPATCH_UNDERLING_SITE", "派件网点", 67, false, dispatchPage},
        summed("DISPATCH_POUNDAGE", "大货派费手续费", 90, false),
        summed("SEND_POUNDAGE", "大货手续费", 80, false),
    });
}

void Tfrm_notAdvanceQuery::watchRowDoubleClicks(TDataView *view, void (Tfrm_notAdvanceQuery::*handler)())
{
    // The watcher is parented to the grid, so nothing here owns or deletes it; the lambda binds
    // this form and the chosen member handler.
    new RowDoubleClickWatcher(view->DataViewGrid, [this, handler] { (this->*handler)(); });
}

// ---------------------------------------------------------------- opening and pages

void Tfrm_notAdvanceQuery::FormCreate()
{
    Tfrm_BasicBoot::FormCreate();
    // Both boxes open on today's whole day, from 00:00:00 to 23:59:59.
    const DayBounds today = todayBounds();
    ehStartDate->setText(today.start);
    ehEndDate->setText(today.end);
    PageControl1->setCurrentIndex(SendTotalPage);
}

void Tfrm_notAdvanceQuery::FormShow()
{
    // The page on show when the window appears registers itself, as every page does when it
    // comes to the front.
    pageShown(PageControl1->currentIndex());
}

// Any index outside the four pages, such as -1 when no tab is current, registers nothing.
void Tfrm_notAdvanceQuery::pageShown(int index)
{
    switch (index) {
    case SendTotalPage:
        TabSheet1Show();
        break;
    case SendDetailPage:
        TabSheet2Show();
        break;
    case DispTotalPage:
        TabSheet3Show();
        break;
    case DispDetailPage:
        TabSheet4Show();
        break;
    default:
        break;
    }
}

void Tfrm_notAdvanceQuery::TabSheet1Show() { RegisterControls(DataView1, cdsSendTotal, nullptr, Button1); }
void Tfrm_notAdvanceQuery::TabSheet2Show() { RegisterControls(DataView2, cdsSendDetail, nullptr, Button1); }
void Tfrm_notAdvanceQuery::TabSheet3Show() { RegisterControls(DataView3, cdsDispTotal, nullptr, Button1); }
void Tfrm_notAdvanceQuery::TabSheet4Show() { RegisterControls(DataView4, cdsDispDetail, nullptr, Button1); }

// ---------------------------------------------------------------- totals

std::optional<PrepaidCriteria> Tfrm_notAdvanceQuery::askCriteria()
{
    PrepaidCriteria c;
    // A checked list replaces the dates completely. The list is read once just to refuse an empty
    // one, then again into the criteria.
    if (InputList1->CheckBox1->isChecked()) {
        QString list;
        InputList1->GetBillCodeInList(list);
        if (list.isEmpty())
            return std::nullopt;
        c.byBillCodes = true;
        InputList1->GetBillCodeInList(c.billCodeInList);
        return c;
    }
    // The dates go to the server as the boxes' values in the form the statement's mask reads;
    // a range the server could not read, or one that ends before it starts, is refused here.
    c.start = ehStartDate->value();
    c.end = ehEndDate->value();
    // The range is checked in text form, the same form the statement reads.
    if (notAdvanceDatesRefused(formatDateTime(c.start), formatDateTime(c.end)))
        return std::nullopt;
    return c;
}

void Tfrm_notAdvanceQuery::queryTotals(PrepaidSide side)
{
    const std::optional<PrepaidCriteria> criteria = askCriteria();
    if (!criteria)
        return;
    const bool send = side == PrepaidSide::Send;
    ClientDataSet *totals = send ? cdsSendTotal : cdsDispTotal;
    std::optional<PrepaidCriteria> &kept = send ? m_sendCriteria : m_dispCriteria;
    // The kept criteria are cleared before the dataset is reopened and set only after open
    // returns. If open throws, that side has no criteria, so openDetail refuses rather than using
    // criteria from earlier totals.
    kept.reset();
    totals->close();
    totals->setCommandText(notAdvanceSummarySql(side, *criteria));
    totals->open();
    kept = criteria;
}

void Tfrm_notAdvanceQuery::Button1Click()
{
    switch (PageControl1->currentIndex()) {
    case SendTotalPage:
        queryTotals(PrepaidSide::Send);
        break;
    case DispTotalPage:
        queryTotals(PrepaidSide::Dispatch);
        break;
    default:
        break; // the detail pages are filled from a totals row only
    }
}

// ---------------------------------------------------------------- details

bool Tfrm_notAdvanceQuery::openDetail(PrepaidSide side)
{
    const bool send = side == PrepaidSide::Send;
    ClientDataSet *totals = send ? cdsSendTotal : cdsDispTotal;
    ClientDataSet *detail = send ? cdsSendDetail : cdsDispDetail;
    const std::optional<PrepaidCriteria> &criteria = send ? m_sendCriteria : m_dispCriteria;
    // Nothing opens while the totals are closed or empty, or before a query on that side has
    // succeeded.
    if (!totals->active() || totals->isEmpty() || !criteria)
        return false;
    // The detail is asked with what the totals were made with, not with what the boxes hold
    // now: the records listed are the ones the clicked row counted.
    const QVariant site = totals->fieldByName(send ? QStringLiteral("send_site") : QStringLiteral("dispatch_site"))->value();
    detail->close();
    detail->setCommandText(notAdvanceDetailSql(side, *criteria, site));
    detail->open();
    return true;
}

bool Tfrm_notAdvanceQuery::openSendDetail() { return openDetail(PrepaidSide::Send); }
bool Tfrm_notAdvanceQuery::openDispDetail() { return openDetail(PrepaidSide::Dispatch); }

void Tfrm_notAdvanceQuery::DataView1DataViewGridDblClick()
{
    // The page is switched only when the detail opened; the switch emits currentChanged, which
    // registers the detail page's view and dataset.
    if (openSendDetail())
        PageControl1->setCurrentIndex(SendDetailPage);
}

void Tfrm_notAdvanceQuery::DataView3DataViewGridDblClick()
{
    if (openDispDetail())
        PageControl1->setCurrentIndex(DispDetailPage);
}

} // namespace kv
