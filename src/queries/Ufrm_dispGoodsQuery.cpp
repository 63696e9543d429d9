/*
 * Builds and drives the window for big goods being dispatched: the waybill list, three site boxes
 * and a scan-time group, above a grid bound to cdsQuery. It lays out its own panel and date boxes
 * and builds its SQL through the DispGoods helpers rather than the shared query builders. The
 * hidden Button1 asks querySql for the text, which is empty whenever a check refuses, and only a
 * non-empty text reopens cdsQuery. FormCreate sets today's bounds, the site lists and the scanning
 * site, and hides the subordinate box for the exact second-level type.
 */
#include "queries/Ufrm_dispGoodsQuery.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/ClientDataSet.h"
#include "frames/SiteLookupBox.h"
#include "frames/frame_DataView.h"
#include "frames/frame_InputList.h"
#include "module/HostContext.h"
#include "module/udm_GlobalData.h"
#include "queries/DispGoodsQuerySql.h"
#include "services/DateServices.h"
#include "services/ValidateLookupText.h"
#include "ui/Named.h"
#include "ui/DBDateTimeEdit.h"
#include "ui/DBGrid.h"
#include "ui/DBLookupComboBox.h"
#include "ui/Dialogs.h"
#include "util/DateText.h"

namespace kv {

namespace {

// A wider box (130) than the shared windows use, created with no list argument; FormCreate
// attaches the lists.
DBLookupComboBox *siteBox(QWidget *parent, const char *name) { return siteLookupBox(parent, name, 130); }

// A centred caption footer with the column's title, then a right-aligned sum.
QVector<GridFooter> sumFooters(const QString &title)
{
    return {GridFooter(Qt::AlignCenter, FooterValueType::StaticText, title),
            GridFooter(Qt::AlignRight, FooterValueType::Sum)};
}

} // namespace

Tfrm_dispGoodsQuery::Tfrm_dispGoodsQuery(QWidget *parent) : Tfrm_BasicBoot(parent)
{
    setObjectName(QStringLiteral("frm_dispGoodsQuery"));
    setWindowTitle(QStringLiteral("查询派件中的大货"));
    resize(813, 446);

    cdsQuery = named(new ClientDataSet(this), "cdsQuery");
    // The rows are read to be looked at: nothing may be added or removed.
    cdsQuery->setCanInsert(false);
    cdsQuery->setCanDelete(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // buildPanel adds Panel1 to this form's layout, so it must run after the layout exists and
    // before the grid is added below it.
    buildPanel();
    DataView1 = named(new TDataView(this), "DataView1");
    DataView1->DS->setDataSet(cdsQuery);
    declareGridColumns();
    layout->addWidget(DataView1, 1);
}

Tfrm_dispGoodsQuery::~Tfrm_dispGoodsQuery() = default;

void Tfrm_dispGoodsQuery::buildPanel()
{
    Panel1 = named(new QFrame(this), "Panel1");
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setFixedHeight(103);
    auto *row = new QHBoxLayout(Panel1);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(8);

    InputList1 = new TInputList(Panel1);
    InputList1->setFixedSize(130, 99);
    row->addWidget(InputList1);

    auto *sites = new QGridLayout;
    sites->setHorizontalSpacing(6);
    Label3 = named(new QLabel(QStringLiteral("下属网点"), Panel1), "Label3");
    DBLookupComboboxEh1 = siteBox(Panel1, "DBLookupComboboxEh1");
    Label4 = named(new QLabel(QStringLiteral("发货网点"), Panel1), "Label4");
    DBLookupComboboxEh2 = siteBox(Panel1, "DBLookupComboboxEh2");
    Label5 = named(new QLabel(QStringLiteral("扫描网点"), Panel1), "Label5");
    DBLookupComboboxEh3 = siteBox(Panel1, "DBLookupComboboxEh3");
    sites->addWidget(Label3, 0, 0);
    sites->addWidget(DBLookupComboboxEh1, 0, 1);
    sites->addWidget(Label4, 1, 0);
    sites->addWidget(DBLookupComboboxEh2, 1, 1);
    sites->addWidget(Label5, 2, 0);
    sites->addWidget(DBLookupComboboxEh3, 2, 1);
    row->addLayout(sites);

    GroupBox1 = named(new QGroupBox(QStringLiteral("扫描时间范围(3天以内)"), Panel1), "GroupBox1");
    auto *dates = new QGridLayout(GroupBox1);
    dates->setContentsMargins(8, 4, 8, 4);
    dates->setHorizontalSpacing(6);
    Label1 = named(new QLabel(QStringLiteral("开始"), GroupBox1), "Label1");
    Label2 = named(new QLabel(QStringLiteral("结束"), GroupBox1), "Label2");
    DBDateTimeEditEh1 = named(new DBDateTimeEdit(GroupBox1), "DBDateTimeEditEh1");
    DBDateTimeEditEh2 = named(new DBDateTimeEdit(GroupBox1), "DBDateTimeEditEh2");
    for (DBDateTimeEdit *box : {DBDateTimeEditEh1, DBDateTimeEditEh2}) {
        box->setKind(DBDateTimeEdit::Kind::DateTime);
        box->setMinimumWidth(150);
    }
    dates->addWidget(Label1, 0, 0);
    dates->addWidget(DBDateTimeEditEh1, 0, 1);
    dates->addWidget(Label2, 1, 0);
    dates->addWidget(DBDateTimeEditEh2, 1, 1);
    row->addWidget(GroupBox1, 0, Qt::AlignTop);

    Button1 = named(new QPushButton(QStringLiteral("查询"), Panel1), "Button1");
    // Never placed in the row; only its clicked signal is used.
    Button1->setVisible(false);
    row->addStretch(1);
    // Reaches the form's layout through layout(). The cast holds because the constructor installed
    // a QVBoxLayout before calling buildPanel.
    static_cast<QVBoxLayout *>(layout())->addWidget(Panel1);

    // Tab moves through the subordinate, sending and scanning site boxes, then the start and end
    // boxes.
    QWidget::setTabOrder(DBLookupComboboxEh1, DBLookupComboboxEh2);
    QWidget::setTabOrder(DBLookupComboboxEh2, DBLookupComboboxEh3);
    QWidget::setTabOrder(DBLookupComboboxEh3, DBDateTimeEditEh1);
    QWidget::setTabOrder(DBDateTimeEditEh1, DBDateTimeEditEh2);

    connect(Button1, &QPushButton::clicked, this, &Tfrm_dispGoodsQuery::Button1Click);
    connect(DBLookupComboboxEh1, &DBLookupComboBox::exited, this, &Tfrm_dispGoodsQuery::DBLookupComboboxEh1Exit);
    connect(DBLookupComboboxEh3, &DBLookupComboBox::exited, this, &Tfrm_dispGoodsQuery::DBLookupComboboxEh1Exit);
    connect(DBLookupComboboxEh2, &DBLookupComboBox::exited, this, &Tfrm_dispGoodsQuery::DBLookupComboboxEh2Exit);
}

void Tfrm_dispGoodsQuery::declareGridColumns()
{
    // Builds a column with the two sum footers; the title is decoded once and used for both the
    // header and the footer caption.
    const auto summed = [](const char *field, const char *title, int width) {
        const QString t = QString::fromUtf8(title);
        return GridColumnDef(QString::fromLatin1(field), t, width, true, false, false, sumFooters(t));
    };
    DataView1->DataViewGrid->setColumns({
        {"SCAN_DATE", "扫描日期", 90},
        {"dispatch_or_send_man", "派件人", 65},
        {"BL_RECORD_AUDITOR", "录帐", 65, true, false, true},
        {"BILL_CODE", "单号", 100},
        {"send_site", "寄件网点", 100},
        {"SEND_DATE", "寄件日期", 65},
        summed("WEIGHT", "重量", 65),
        summed("PIECE_NUMBER", "件数", 65),
        {"ACCEPT_ADDRESS", "派件地址", 65, false},
        {"DISPATCH_SITE", "派件网点", 65},
        {"DISPATCH_UNDERLING_SITE", "下属网点", 60},
        summed("DISPATCH_FEE", "派件费", 65),
        summed("BIG_GOODS_FEE", "大货费", 65),
        {"REMARK", "派件地址", 67},
        {"BILL_CODE_SUB", "子单号", 90},
    });
}

// ---------------------------------------------------------------- opening

void Tfrm_dispGoodsQuery::FormCreate()
{
    Tfrm_BasicBoot::FormCreate();
    // The same day bounds as the shared windows use, set directly because these boxes were not
    // made by dateGroup.
    const DayBounds today = todayBounds();
    DBDateTimeEditEh1->setText(today.start);
    DBDateTimeEditEh2->setText(today.end);
    if (dm_GlobalData) {
        DBLookupComboboxEh2->setListSource(dm_GlobalData->ds_AllSite);
        DBLookupComboboxEh1->setListSource(dm_GlobalData->ds_LoginSiteOwner);
        DBLookupComboboxEh3->setListSource(dm_GlobalData->ds_LoginSiteOwner);
    }
    // The scanning site starts at the login site, so a date query can run without the clerk
    // touching this box.
    DBLookupComboboxEh3->setText(GlobalValue(QStringLiteral("site")));
    // Only this exact type has no subordinate sites; other second-level names (anything else
    // holding "二级", the list's "二级网点" included) keep the box.
    const QString loginType = GlobalCds(QStringLiteral("loginSite"))->fieldByName(QStringLiteral("type"))->asString();
    if (loginType == secondLevelSiteType()) {
        Label3->setVisible(false);
        DBLookupComboboxEh1->setVisible(false);
    }
}

void Tfrm_dispGoodsQuery::FormShow() { RegisterControls(DataView1, cdsQuery, nullptr, Button1); }

void Tfrm_dispGoodsQuery::DBLookupComboboxEh1Exit()
{
    // Serves the subordinate and the scanning site: the box that lost the focus is checked.
    if (auto *box = qobject_cast<DBLookupComboBox *>(sender()))
        ValidateLookupText(box);
    else
        ValidateLookupText(DBLookupComboboxEh1);
}

void Tfrm_dispGoodsQuery::DBLookupComboboxEh2Exit() { ValidateLookupText(DBLookupComboboxEh2); }

// ---------------------------------------------------------------- query

QString Tfrm_dispGoodsQuery::querySql()
{
    // In waybill mode none of the site or date boxes are read.
    if (InputList1->CheckBox1->isChecked()) {
        QString list;
        InputList1->GetBillCodeInList(list);
        // An empty list yields no SQL, which Button1Click takes as nothing to run.
        if (list.isEmpty())
            return {};
        InputList1->GetBillCodeInList(list);
        // Listed waybills are looked up at the login site only, whatever the scanning-site box shows.
        return dispGoodsByBillCodesSql(list, GlobalValue(QStringLiteral("site")));
    }
    // The range is checked on the boxes' values and sent in the form the statement's mask reads.
    DispGoodsDateCriteria c;
    c.start = DBDateTimeEditEh1->value();
    c.end = DBDateTimeEditEh2->value();
    // A true result from CheckDateRange refuses the range; its message has already been shown.
    if (CheckDateRange(formatDateTime(c.start), formatDateTime(c.end), kDispGoodsMaxDays, true))
        return {};
    // The scanning site is required. The sending and subordinate boxes are read only after it
    // passes, and either may be empty.
    c.scanSite = DBLookupComboboxEh3->text();
    if (dispGoodsScanSiteMissing(c.scanSite)) {
        Dialogs::show(QStringLiteral("详细：扫描网点不能为空!"), caption(), Dialogs::Icon::Warning);
        return {};
    }
    c.sendSite = DBLookupComboboxEh2->text();
    c.underlingSite = DBLookupComboboxEh1->text();
    return dispGoodsByDateSql(c);
}

void Tfrm_dispGoodsQuery::Button1Click()
{
    const QString sql = querySql();
    // Empty SQL marks a refusal that has already been reported, so the dataset keeps the rows it
    // already shows.
    if (sql.isEmpty())
        return;
    // The dataset is closed before its text changes, then opened to run the new statement.
    cdsQuery->close();
    cdsQuery->setCommandText(sql);
    cdsQuery->open();
}

} // namespace kv
