/*
 * Builds and drives the dispatch-side big-goods window: the waybill list, the date group and two
 * site boxes, above a grid bound to cdsQuery. In date mode, the hidden Button1 first re-runs both
 * site boxes' exit checks and then reads the mode. It fills a DispatchSideQuery with the login
 * site type, the global site and the boxes, and reopens cdsQuery with dispatchSideSql. FormCreate
 * attaches the site lists and hides the subordinate-site box for a second-level login site, which
 * Button1Click then treats as empty. Each site box's exit signal runs ValidateLookupText on that
 * box.
 */
#include "queries/Ufrm_acceptInput.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/ClientDataSet.h"
#include "frames/frame_DataView.h"
#include "services/SiteLevel.h"
#include "frames/frame_InputList.h"
#include "module/HostContext.h"
#include "module/udm_GlobalData.h"
#include "queries/QuerySql.h"
#include "queries/QueryWindowParts.h"
#include "services/ValidateLookupText.h"
#include "ui/DBDateTimeEdit.h"
#include "ui/DBLookupComboBox.h"
#include "ui/Dialogs.h"

namespace kv {

using namespace QueryWindowParts;

Tfrm_acceptInput::Tfrm_acceptInput(QWidget *parent) : Tfrm_BasicBoot(parent)
{
    setObjectName(QStringLiteral("frm_acceptInput"));
    setWindowTitle(QStringLiteral("派件大货查询"));
    resize(807, 471);

    cdsQuery = new ClientDataSet(this);
    cdsQuery->setObjectName(QStringLiteral("cdsQuery"));
    // Rows cannot be inserted or deleted. Unlike the center window, no beforePost handler is set.
    cdsQuery->setCanInsert(false);
    cdsQuery->setCanDelete(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QFrame *panel = criteriaPanel(this);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(2, 2, 2, 2);
    InputList1 = new TInputList(panel);
    InputList1->setFixedSize(130, 99);
    GroupBox1 = dateGroup(panel, QStringLiteral("寄件日期31天"), QStringLiteral("日期始"), QStringLiteral("日期止"),
                          ehStartDate, ehEndDate, Label1, Label2);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *sites = new QGridLayout;
    Label3 = new QLabel(QStringLiteral("下属网点"), panel);
    Label3->setObjectName(QStringLiteral("Label3"));
    // FormCreate gives this box the login site's own sites, while the sending-site box gets all
    // sites.
    DBLookupComboboxEh1 = siteBox(panel, "DBLookupComboboxEh1", nullptr);
    Label4 = new QLabel(QStringLiteral("发货网点"), panel);
    Label4->setObjectName(QStringLiteral("Label4"));
    DBLookupComboboxEh2 = siteBox(panel, "DBLookupComboboxEh2", nullptr);
    sites->addWidget(Label3, 0, 0);
    sites->addWidget(DBLookupComboboxEh1, 0, 1);
    sites->addWidget(Label4, 1, 0);
    sites->addWidget(DBLookupComboboxEh2, 1, 1);
    Button1 = hiddenQueryButton(panel);
    row->addWidget(InputList1);
    row->addWidget(GroupBox1);
    row->addLayout(sites);
    row->addWidget(Button1);
    row->addStretch(1);
    layout->addWidget(panel);

    DataView1 = new TDataView(this);
    DataView1->setObjectName(QStringLiteral("DataView1"));
    DataView1->DS->setDataSet(cdsQuery);
    const GridFooter sum{Qt::AlignRight, FooterValueType::Sum, {}};
    const auto caption = [](const char *t) { return GridFooter{Qt::AlignCenter, FooterValueType::StaticText, QString::fromUtf8(t)}; };
    // dispatch_or_send_man exists only in the date-mode select; in waybill mode the statement has
    // no such column, so this column stays empty.
    DataView1->DataViewGrid->setColumns({
        {"BL_RECORD_AUDITOR", "录帐", 60, true, true, true},
        {"BILL_CODE", "单号", 65},
        {"send_site", "寄件站点", 60},
        {"SEND_DATE", "寄件日期", 65},
        {"WEIGHT", "重量", 65, true, false, false, {caption("重量"), sum}},
        {"PIECE_NUMBER", "件数", 65, true, false, false, {caption("件数"), sum}},
        {"ACCEPT_ADDRESS", "派件地址", 65, false},
        {"DISPATCH_SITE", "派件网点", 65},
        {"DISPATCH_UNDERLING_SITE", "下属站点", 60},
        {"DISPATCH_FEE", "派件费", 65, true, false, false, {caption("派件费"), sum}},
        {"BIG_GOODS_FEE", "大货费", 65},
        {"REMARK", "派件地址", 67},
        {"dispatch_or_send_man", "派件员", 70},
        {"BILL_CODE_SUB", "子单号", 90},
    });
    layout->addWidget(DataView1, 1);

    connect(Button1, &QPushButton::clicked, this, &Tfrm_acceptInput::Button1Click);
    // exited covers only the focus leaving a box, which is why Button1Click runs checkSiteBoxes
    // again before querying.
    connect(DBLookupComboboxEh1, &DBLookupComboBox::exited, this, &Tfrm_acceptInput::DBLookupComboboxEh1Exit);
    connect(DBLookupComboboxEh2, &DBLookupComboBox::exited, this, &Tfrm_acceptInput::DBLookupComboboxEh2Exit);
}

void Tfrm_acceptInput::FormCreate()
{
    Tfrm_BasicBoot::FormCreate();
    startAtToday(ehStartDate, ehEndDate);
    if (dm_GlobalData) {
        DBLookupComboboxEh2->setListSource(dm_GlobalData->ds_AllSite);
        DBLookupComboboxEh1->setListSource(dm_GlobalData->ds_LoginSiteOwner);
    }
    // A second-level site has no subordinate sites to choose from.
    if (SiteLevel::isSecondLevel(GlobalCds(QStringLiteral("loginSite"))->fieldByName(QStringLiteral("type"))->asString())) {
        Label3->setVisible(false);
        DBLookupComboboxEh1->setVisible(false);
    }
}

void Tfrm_acceptInput::FormShow() { RegisterControls(DataView1, cdsQuery, nullptr, Button1); }

void Tfrm_acceptInput::DBLookupComboboxEh1Exit() { ValidateLookupText(DBLookupComboboxEh1); }

void Tfrm_acceptInput::DBLookupComboboxEh2Exit() { ValidateLookupText(DBLookupComboboxEh2); }

bool Tfrm_acceptInput::checkSiteBoxes()
{
    // Stops at the first box that fails. With both boxes wrong, only the sending-site box is
    // checked, and the subordinate box waits for the next click.
    for (DBLookupComboBox *box : {DBLookupComboboxEh2, DBLookupComboboxEh1}) {
        // An empty box means no condition, so there is nothing to check.
        if (box->text().isEmpty())
            continue;
        ValidateLookupText(box);
        // ValidateLookupText is judged by its effect: a box that is empty after the call held text
        // matching no site.
        if (box->text().isEmpty())
            return false;
    }
    return true;
}

void Tfrm_acceptInput::Button1Click()
{
    try {
        // In waybill mode the site boxes play no part in the SQL, so their checks are skipped.
        const bool byBills = InputList1->CheckBox1->isChecked();
        // The host's query command may come while the focus is still in a site box whose exit
        // check has not run: a typed code or an unlisted text must not reach the query as typed.
        if (!byBills && !checkSiteBoxes())
            return;
        const std::optional<QueryMode> mode = readQueryMode(InputList1, ehStartDate, ehEndDate);
        if (!mode)
            return;
        DispatchSideQuery q;
        q.mode = *mode;
        // The type is read on every query, whereas the box hiding in FormCreate used the value
        // read at creation.
        q.loginSiteType = GlobalCds(QStringLiteral("loginSite"))->fieldByName(QStringLiteral("type"))->asString();
        q.site = GlobalValue(QStringLiteral("site"));
        q.sendSiteBox = DBLookupComboboxEh2->text();
        // A hidden box plays no part, whatever it was left holding.
        q.underlingSiteBox = DBLookupComboboxEh1->isVisibleTo(this) ? DBLookupComboboxEh1->text() : QString();
        reopen(cdsQuery, dispatchSideSql(q));
    } catch (...) {
        Dialogs::showCurrentError();
    }
}

} // namespace kv
