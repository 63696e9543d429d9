/*
 * Builds and drives the center big-goods window: a criteria strip with the waybill list, the date
 * group and two site boxes, above a grid bound to cdsQuery. The hidden Button1 reads the mode and
 * gathers the finance center and both site boxes into a CenterQuery. It then reopens cdsQuery with
 * centerQuerySql. FormCreate fills the date boxes, attaches the site lists and takes the price
 * function. Rows may be edited but not inserted or deleted, and each post passes through
 * cdsQueryBeforePost, which prices the row and can end the post.
 */
#include "queries/Ufrm_CenterQuery.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/ClientDataSet.h"
#include "frames/frame_DataView.h"
#include "frames/frame_InputList.h"
#include "module/HostContext.h"
#include "module/udm_GlobalData.h"
#include "queries/CenterQueryPricing.h"
#include "queries/QuerySql.h"
#include "queries/QueryWindowParts.h"
#include "ui/DBDateTimeEdit.h"
#include "ui/DBLookupComboBox.h"
#include "ui/Dialogs.h"

namespace kv {

using namespace QueryWindowParts;

Tfrm_CenterQuery::Tfrm_CenterQuery(QWidget *parent) : Tfrm_BasicBoot(parent)
{
    setObjectName(QStringLiteral("frm_CenterQuery"));
    setWindowTitle(QStringLiteral("中心大货查询"));
    resize(772, 510);

    cdsQuery = new ClientDataSet(this);
    cdsQuery->setObjectName(QStringLiteral("cdsQuery"));
    cdsQuery->setCanInsert(false);
    cdsQuery->setCanDelete(false);
    // The lambda captures this. The dataset is a child of the form, so it is destroyed with the
    // form and never calls into a dead window.
    cdsQuery->beforePost = [this](DataSet &ds) { cdsQueryBeforePost(ds); };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QFrame *panel = criteriaPanel(this);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(2, 2, 2, 2);
    InputList1 = new TInputList(panel);
    InputList1->setFixedSize(130, 99);
    GroupBox3 = dateGroup(panel, QStringLiteral("寄件日期(31天以内)"), QStringLiteral("开始"), QStringLiteral("结束"),
                          ehStartDate, ehEndDate, Label1, Label2);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    auto *sites = new QGridLayout;
    Label4 = new QLabel(QStringLiteral("寄件网点"), panel);
    Label4->setObjectName(QStringLiteral("Label4"));
    // Created with no list. FormCreate attaches ds_AllSite to both boxes only when dm_GlobalData
    // exists; otherwise they stay without a list.
    DBLookupComboboxEh2 = siteBox(panel, "DBLookupComboboxEh2", nullptr);
    Label5 = new QLabel(QStringLiteral("派件网点"), panel);
    Label5->setObjectName(QStringLiteral("Label5"));
    DBLookupComboboxEh1 = siteBox(panel, "DBLookupComboboxEh1", nullptr);
    sites->addWidget(Label4, 0, 0);
    sites->addWidget(DBLookupComboboxEh2, 0, 1);
    sites->addWidget(Label5, 1, 0);
    sites->addWidget(DBLookupComboboxEh1, 1, 1);
    Button1 = hiddenQueryButton(panel);
    row->addWidget(InputList1);
    row->addWidget(GroupBox3);
    row->addLayout(sites);
    row->addWidget(Button1);
    row->addStretch(1);
    layout->addWidget(panel);

    DataView1 = new TDataView(this);
    DataView1->setObjectName(QStringLiteral("DataView1"));
    DataView1->DS->setDataSet(cdsQuery);
    // One sum footer is shared by every summed column, each paired with a caption footer that
    // carries the column's own title.
    const GridFooter sum{Qt::AlignRight, FooterValueType::Sum, {}};
    const auto caption = [](const char *t) { return GridFooter{Qt::AlignCenter, FooterValueType::StaticText, QString::fromUtf8(t)}; };
    DataView1->DataViewGrid->setColumns({
        {"BL_RECORD_AUDITOR", "录帐", 60, true, true, true},
        {"BILL_CODE", "单号", 60},
        {"SEND_DATE", "寄件日期", 60},
        {"WEIGHT", "重量", 60, true, false, false, {caption("重量"), sum}},
        {"PIECE_NUMBER", "件数", 60, true, false, false, {caption("件数"), sum}},
        {"ACCEPT_ADDRESS", "收件地址", 60},
        {"DISPATCH_SITE", "派件站点", 60},
        {"BIG_GOODS_FEE", "大货费", 60, true, false, false, {caption("大货费"), sum}},
        {"DISPATCH_FEE", "派件费", 60, true, false, false, {caption("派件费"), sum}},
        {"SEND_SITE", "寄件站点", 60},
        {"REMARK", "派件地址", 67},
        {"DISPATCH_UNDERLING_SITE", "派件站点", 67, false},
        {"BILL_CODE_SUB", "子单号", 90},
    });
    layout->addWidget(DataView1, 1);

    connect(Button1, &QPushButton::clicked, this, &Tfrm_CenterQuery::Button1Click);
}

void Tfrm_CenterQuery::FormCreate()
{
    Tfrm_BasicBoot::FormCreate();
    startAtToday(ehStartDate, ehEndDate);
    if (dm_GlobalData) {
        DBLookupComboboxEh2->setListSource(dm_GlobalData->ds_AllSite);
        DBLookupComboboxEh1->setListSource(dm_GlobalData->ds_AllSite);
    }
    // Read only here, so priceFunction() returns the same function for the whole life of the
    // window.
    m_price = PriceFunction::fromHost();
}

// Registers the grid, the dataset and Button1 with the base form; the third argument is passed as
// null.
void Tfrm_CenterQuery::FormShow() { RegisterControls(DataView1, cdsQuery, nullptr, Button1); }

void Tfrm_CenterQuery::Button1Click()
{
    try {
        const std::optional<QueryMode> mode = readQueryMode(InputList1, ehStartDate, ehEndDate);
        // A refused criterion has already shown its message, so the click simply ends.
        if (!mode)
            return;
        CenterQuery q;
        q.mode = *mode;
        q.financeCenter = GlobalValue(QStringLiteral("FinanceCenter"));
        // The box texts are used as they stand; an empty text adds no site condition in
        // centerQuerySql.
        q.sendSiteBox = DBLookupComboboxEh2->text();
        q.dispatchSiteBox = DBLookupComboboxEh1->text();
        reopen(cdsQuery, centerQuerySql(q));
    } catch (...) {
        Dialogs::showCurrentError();
    }
}

void Tfrm_CenterQuery::cdsQueryBeforePost(DataSet &sender)
{
    // The site dataset is null when the global module is absent, and the price function may be
    // null; priceCenterQueryRow receives both as they are.
    const std::optional<QString> refusal =
        priceCenterQueryRow(sender, dm_GlobalData ? dm_GlobalData->cdsAllSite : nullptr, priceFunction());
    // A returned text is a refusal: it is shown as information, and then abortSilently is called
    // from inside beforePost.
    if (refusal) {
        Dialogs::show(*refusal, caption(), Dialogs::Icon::Information);
        abortSilently();
    }
}

} // namespace kv
