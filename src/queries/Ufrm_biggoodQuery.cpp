/*
 * Builds and drives the sending-side big-goods window: the waybill list and the date group, above
 * a grid bound to cdsQuery. The hidden Button1 reads the mode, adds the login site's type and the
 * global site, and reopens cdsQuery with sendingSideSql. The window has no site boxes, so the
 * login site is the only site condition in either mode. FormCreate starts the date boxes at today.
 */
#include "queries/Ufrm_biggoodQuery.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/ClientDataSet.h"
#include "frames/frame_DataView.h"
#include "frames/frame_InputList.h"
#include "module/HostContext.h"
#include "queries/QuerySql.h"
#include "queries/QueryWindowParts.h"
#include "ui/DBDateTimeEdit.h"
#include "ui/Dialogs.h"

namespace kv {

using namespace QueryWindowParts;

Tfrm_biggoodQuery::Tfrm_biggoodQuery(QWidget *parent) : Tfrm_BasicBoot(parent)
{
    setObjectName(QStringLiteral("frm_biggoodQuery"));
    setWindowTitle(QStringLiteral("寄件大货查询"));
    resize(752, 459);

    cdsQuery = new ClientDataSet(this);
    cdsQuery->setObjectName(QStringLiteral("cdsQuery"));
    cdsQuery->setCanInsert(false);
    // Unlike the other query windows here, edits are refused as well, so no row can reach a post.
    cdsQuery->setCanModify(false);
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
    Button1 = hiddenQueryButton(panel);
    row->addWidget(InputList1);
    row->addWidget(GroupBox1);
    row->addWidget(Button1);
    row->addStretch(1);
    layout->addWidget(panel);

    DataView1 = new TDataView(this);
    DataView1->setObjectName(QStringLiteral("DataView1"));
    DataView1->DS->setDataSet(cdsQuery);
    const GridFooter sum{Qt::AlignRight, FooterValueType::Sum, {}};
    const auto caption = [](const char *t) { return GridFooter{Qt::AlignCenter, FooterValueType::StaticText, QString::fromUtf8(t)}; };
    // dispatch_or_send_man is present in both modes, because both modes use the sending-side
    // select with its courier sub-select.
    DataView1->DataViewGrid->setColumns({
        {"BILL_CODE", "单号", 65},
        {"SEND_DATE", "寄件日期", 65},
        {"WEIGHT", "重量", 65, true, false, false, {caption("重量"), sum}},
        {"PIECE_NUMBER", "件数", 65, true, false, false, {caption("件数"), sum}},
        {"dispatch_or_send_man", "收件员", 70},
        {"ACCEPT_ADDRESS", "收件地址", 65},
        {"DISPATCH_SITE", "派件网点", 65},
        {"REGISTER_SITE", "录入网点", 65},
        {"BIG_GOODS_FEE", "大货费", 65, true, false, false, {caption("大货费"), sum}},
        {"DISPATCH_FEE", "派件费", 65},
        {"REMARK", "派件地址", 78},
        {"BILL_CODE_SUB", "子单号", 90},
    });
    layout->addWidget(DataView1, 1);

    connect(Button1, &QPushButton::clicked, this, &Tfrm_biggoodQuery::Button1Click);
}

void Tfrm_biggoodQuery::FormCreate()
{
    Tfrm_BasicBoot::FormCreate();
    startAtToday(ehStartDate, ehEndDate);
}

void Tfrm_biggoodQuery::FormShow() { RegisterControls(DataView1, cdsQuery, nullptr, Button1); }

void Tfrm_biggoodQuery::Button1Click()
{
    try {
        const std::optional<QueryMode> mode = readQueryMode(InputList1, ehStartDate, ehEndDate);
        if (!mode)
            return;
        SendingSideQuery q;
        q.mode = *mode;
        // The type decides between REGISTER_SITE and SEND_SITE in sendingSideSql.
        q.loginSiteType = GlobalCds(QStringLiteral("loginSite"))->fieldByName(QStringLiteral("type"))->asString();
        q.site = GlobalValue(QStringLiteral("site"));
        reopen(cdsQuery, sendingSideSql(q));
    } catch (...) {
        // Any exception from reading, building or opening is reported here instead of leaving the
        // handler.
        Dialogs::showCurrentError();
    }
}

} // namespace kv
