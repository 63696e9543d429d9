/*
 * Builds the batch accounting window around two client datasets filled from the same criteria:
 * cdsQuery holds the editable records, and cdsSign holds the signatures that postSignedRows
 * matches against them. Every post of cdsQuery goes through cdsQueryBeforePost, which hands the
 * record to AccountingRules together with the site directory, a modifier stamp and the price
 * function. FormCreate must run before posting, because it loads the site directory and the price
 * function. During a batch run one stamp, read at the click, serves all posts. Saving goes through
 * saveCenterChanges on the basic-data connection.
 */
#include "center/Ufrm_CenterRecord.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <QScopeGuard>

#include "center/BatchAccounting.h"
#include "center/CenterActions.h"
#include "center/CenterCriteriaPanel.h"
#include "center/CenterSave.h"
#include "center/CenterSql.h"
#include "data/ClientDataSet.h"
#include "frames/frame_DataView.h"
#include "module/HostContext.h"
#include "module/udm_BasicData.h"
#include "module/udm_GlobalData.h"
#include "ui/Named.h"
#include "ui/DBGrid.h"
#include "ui/Dialogs.h"

namespace kv {

Tfrm_CenterRecord::Tfrm_CenterRecord(QWidget *parent) : Tfrm_BasicBoot(parent)
{
    setObjectName(QStringLiteral("frm_CenterRecord"));
    setWindowTitle(QStringLiteral("大货批量录帐"));
    resize(1070, 510);

    cdsQuery = named(new ClientDataSet(this), "cdsQuery");
    // Inserts are refused here, as in the grid's update and delete operations. The check fields
    // are the ones centerSaveCheckFields gives.
    cdsQuery->setUpdateCheckFields(centerSaveCheckFields());
    cdsQuery->setCanInsert(false);
    // Grid posts and posts made by postSignedRows both reach cdsQueryBeforePost through this hook.
    cdsQuery->beforePost = [this](DataSet &ds) { cdsQueryBeforePost(ds); };
    // cdsSign is read-only on every count. It is only read, to build the SignSites of a batch run.
    cdsSign = named(new ClientDataSet(this), "cdsSign");
    cdsSign->setCanInsert(false);
    cdsSign->setCanModify(false);
    cdsSign->setCanDelete(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_panel = std::make_unique<CenterCriteriaPanel>(this);
    Panel1 = m_panel->Panel1;
    InputList1 = m_panel->InputList1;
    GroupBox3 = m_panel->GroupBox3;
    ehStartDate = m_panel->ehStartDate;
    ehEndDate = m_panel->ehEndDate;
    DBLookupComboboxEh2 = m_panel->DBLookupComboboxEh2;
    DBLookupComboboxEh1 = m_panel->DBLookupComboboxEh1;

    Button3 = named(new QPushButton(QStringLiteral("批量录帐"), Panel1), "Button3");
    Button1 = named(new QPushButton(QStringLiteral("查询"), Panel1), "Button1");
    Button1->setVisible(false);
    Button2 = named(new QPushButton(QStringLiteral("保存"), Panel1), "Button2");
    Button2->setVisible(false);
    m_panel->tail->addWidget(Button3);
    m_panel->tail->addWidget(Button1);
    m_panel->tail->addWidget(Button2);
    layout->addWidget(Panel1);

    DataView1 = named(new TDataView(this), "DataView1");
    DataView1->DS->setDataSet(cdsQuery);
    DataView1->DS->onStateChange = [this](DataSource &s) { DataView1DSStateChange(s); };
    DataView1->DataViewGrid->setAllowedOperations(GridOperation::Update | GridOperation::Delete);
    declareGridColumns();
    layout->addWidget(DataView1, 1);

    connect(Button1, &QPushButton::clicked, this, &Tfrm_CenterRecord::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tfrm_CenterRecord::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &Tfrm_CenterRecord::Button3Click);
}

Tfrm_CenterRecord::~Tfrm_CenterRecord() = default;

void Tfrm_CenterRecord::declareGridColumns()
{
    DataView1->DataViewGrid->setColumns({
        {"BL_RECORD_AUDITOR", "录帐", 54, true, false, true},
        {"BILL_CODE", "单号", 65},
        {"SEND_DATE", "寄件日期", 65},
        {"WEIGHT", "重量", 65},
        {"PIECE_NUMBER", "件数", 65},
        {"ACCEPT_ADDRESS", "派件地址", 65, false},
        {"DISPATCH_SITE", "派件站点", 65},
        {"BIG_GOODS_FEE", "大货派费", 65},
        {"DISPATCH_FEE", "派件费", 65},
        {"SEND_SITE", "寄件站点", 65},
        {"REMARK", "派件地址", 78},
        {"MODIFIER", "修改人", 65},
        {"DISPATCH_UNDERLING_SITE", "派件下属站点", 78},
        {"CENTER_ACCEPT_FEE", "中心收大货费", 90},
        {"DISPATCH_POUNDAGE", "大货派费手续费", 80},
        {"SEND_POUNDAGE", "大货手续费", 80},
    });
}

// ---------------------------------------------------------------- opening

void Tfrm_CenterRecord::FormCreate()
{
    Tfrm_BasicBoot::FormCreate();
    m_panel->start();
    // The site list is a snapshot that never changes while the module is loaded.
    if (dm_GlobalData && dm_GlobalData->cdsAllSite && dm_GlobalData->cdsAllSite->active())
        m_sites = SiteDirectory(*dm_GlobalData->cdsAllSite);
    m_price = PriceFunction::fromHost();
}

void Tfrm_CenterRecord::FormShow() { RegisterControls(DataView1, cdsQuery, Button2, Button1); }

// ---------------------------------------------------------------- query

void Tfrm_CenterRecord::Button1Click()
{
    runCenterAction([this] {
        const std::optional<CenterCriteria> criteria = m_panel->read();
        if (!criteria || !mayDropChanges(*cdsQuery, caption()))
            return;
        // Both queries come from the same criteria and the global FinanceCenter value, so the
        // signature rows cover the records listed.
        const AccountingQueries q = accountingQueries(*criteria, GlobalValue(QStringLiteral("FinanceCenter")));
        // Each dataset is closed before its command text changes, so that the next open runs the
        // new query.
        cdsQuery->close();
        cdsQuery->setCommandText(q.main);
        cdsQuery->open();
        cdsSign->close();
        cdsSign->setCommandText(q.sign);
        cdsSign->open();
    });
}

void Tfrm_CenterRecord::DataView1DSStateChange(DataSource &) {}

// ---------------------------------------------------------------- posting

void Tfrm_CenterRecord::cdsQueryBeforePost(DataSet &ds)
{
    // During a batch run every record gets the single stamp read at the click. A post made from
    // the grid reads a fresh stamp from the host.
    const std::optional<QString> refusal =
        m_accountingRules.apply(ds, m_sites, m_runStamp ? *m_runStamp : ModifierStamp::fromHost(), priceFunction());
    // A refusal is shown as information, then abortSilently is called, so the accounting rules'
    // message is the only thing the clerk sees.
    if (refusal) {
        Dialogs::show(*refusal, caption(), Dialogs::Icon::Information);
        abortSilently();
    }
}

void Tfrm_CenterRecord::Button3Click()
{
    runCenterAction([this] {
        // Both datasets must be open. Before any query has run, the click does nothing.
        if (!cdsQuery->active() || !cdsSign->active())
            return;
        // The stamp is read once for the run.
        m_runStamp = ModifierStamp::fromHost();
        // The guard clears the stamp on every way out of the lambda, including an error from
        // postSignedRows, so later grid posts read the host's stamp again.
        const auto forget = qScopeGuard([this] { m_runStamp.reset(); });
        // The signature sites are taken from cdsSign as it stands at the click. The tally's posted
        // and unposted counts fill the closing message.
        const AccountingTally tally = postSignedRows(*cdsQuery, SignSites(*cdsSign));
        Dialogs::show(QStringLiteral("详细：批量录帐完毕，录帐%1条，未录帐%2条！").arg(tally.posted).arg(tally.unposted),
                      caption(), Dialogs::Icon::Information);
    });
}

// ---------------------------------------------------------------- save

void Tfrm_CenterRecord::Button2Click()
{
    runCenterAction([this] { saveCenterChanges(*cdsQuery, *dm_BasicData->comm, caption()); });
}

} // namespace kv
