/*
 * Builds the shared criteria strip as one fixed-height raised frame holding, left to right, the
 * waybill list, the sending-date group, the two site boxes and an empty layout for each window's
 * own controls. start() sets the dates and, when the global data module exists, binds both site
 * boxes to the all-sites list. read() then turns the boxes into a CenterCriteria, taking only the
 * waybill list when its check box is on, and the dates and sites otherwise.
 */
#include "center/CenterCriteriaPanel.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

#include "frames/SiteLookupBox.h"
#include "frames/frame_InputList.h"
#include "module/udm_GlobalData.h"
#include "services/DateServices.h"
#include "ui/Named.h"
#include "ui/DBDateTimeEdit.h"
#include "ui/DBLookupComboBox.h"
#include "util/DateText.h"

namespace kv {

namespace {

DBLookupComboBox *siteBox(QWidget *parent, const char *name) { return siteLookupBox(parent, name, 150); }

} // namespace

CenterCriteriaPanel::CenterCriteriaPanel(QWidget *window)
{
    Panel1 = named(new QFrame(window), "Panel1");
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setFixedHeight(103);
    auto *row = new QHBoxLayout(Panel1);
    row->setContentsMargins(2, 2, 6, 2);
    row->setSpacing(8);

    InputList1 = new TInputList(Panel1);
    InputList1->setFixedSize(130, 99);
    row->addWidget(InputList1);

    GroupBox3 = named(new QGroupBox(QStringLiteral("寄件日期(31天以内)"), Panel1), "GroupBox3");
    auto *dates = new QGridLayout(GroupBox3);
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

    auto *sites = new QGridLayout;
    Label4 = named(new QLabel(QStringLiteral("寄件网点"), Panel1), "Label4");
    Label5 = named(new QLabel(QStringLiteral("派件网点"), Panel1), "Label5");
    DBLookupComboboxEh2 = siteBox(Panel1, "DBLookupComboboxEh2");
    DBLookupComboboxEh1 = siteBox(Panel1, "DBLookupComboboxEh1");
    sites->addWidget(Label4, 0, 0);
    sites->addWidget(DBLookupComboboxEh2, 0, 1);
    sites->addWidget(Label5, 1, 0);
    sites->addWidget(DBLookupComboboxEh1, 1, 1);
    row->addLayout(sites);

    // Left empty here for the window to fill; the stretch added after it keeps the whole strip
    // packed to the left.
    tail = new QHBoxLayout;
    tail->setSpacing(6);
    row->addLayout(tail);
    row->addStretch(1);
}

void CenterCriteriaPanel::start()
{
    const DayBounds today = todayBounds();
    ehStartDate->setText(today.start);
    ehEndDate->setText(today.end);
    // Without the global data module the site boxes get no list source, but the dates are still
    // set.
    if (dm_GlobalData) {
        DBLookupComboboxEh2->setListSource(dm_GlobalData->ds_AllSite);
        DBLookupComboboxEh1->setListSource(dm_GlobalData->ds_AllSite);
    }
}

std::optional<CenterCriteria> CenterCriteriaPanel::read() const
{
    CenterCriteria c;
    // With the waybill list checked, the date and site boxes play no part in the criteria.
    if (InputList1->CheckBox1->isChecked()) {
        c.byBillCodes = true;
        InputList1->GetBillCodeInList(c.billCodeInList);
        // An empty in-list text gives no criteria, so a query with an empty IN clause is never
        // built.
        if (c.billCodeInList.isEmpty())
            return std::nullopt;
        return c;
    }
    // The values that are checked are the values that reach the SQL text.
    c.start = ehStartDate->value();
    c.end = ehEndDate->value();
    // A true result from CheckDateRange means the range is refused, with kMaxDays (32) as the
    // limit, and the read then yields no criteria.
    if (CheckDateRange(formatDateTime(c.start), formatDateTime(c.end), kMaxDays, true))
        return std::nullopt;
    // The site texts are taken as the boxes show them; an empty one adds no site condition to the
    // SQL.
    c.sendSite = DBLookupComboboxEh2->text();
    c.dispatchSite = DBLookupComboboxEh1->text();
    return c;
}

} // namespace kv
