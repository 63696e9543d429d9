#include "entry/ufrm_biggoodCenterInput.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/ClientDataSet.h"
#include "entry/BigGoodsRules.h"
#include "entry/BigGoodsStaging.h"
#include "entry/BigGoodsUpload.h"
#include "entry/CenterEntryRules.h"
#include "entry/EntryRefusalDisplay.h"
#include "entry/EntryUpload.h"
#include "entry/EntryWidgets.h"
#include "entry/StagedRecordQuestions.h"
#include "entry/CenterEntryStaging.h"
#include "entry/CenterEntryUpload.h"
#include "entry/ufrm_biggoodInput.h"
#include "services/ufrm_Progress.h"
#include "frames/frame_DataView.h"
#include "frames/frame_Panel.h"
#include "module/HostContext.h"
#include "module/udm_BasicData.h"
#include "module/udm_GlobalData.h"
#include "services/BillCodeRule.h"
#include "services/DateServices.h"
#include "services/ValidateLookupText.h"
#include "staging/StagingDatabase.h"
#include "staging/StagingQuery.h"
#include "ui/BusyCursor.h"
#include "ui/DBDateTimeEdit.h"
#include "ui/DBEdit.h"
#include "ui/DBGrid.h"
#include "ui/DBLookupComboBox.h"
#include "ui/DataSource.h"
#include "hostapi/HostInterface.h"

namespace kv {

namespace {

bool isEnter(const QKeyEvent *e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

// Hands the key presses of one control to a handler. The window's own key preview sees every
// key already; this watches the one control whose keys the window acts on, so no key reaches a
// handler twice.
class KeyPressHook : public QObject {
public:
    KeyPressHook(QWidget *control, std::function<bool(QKeyEvent *)> handler)
        : QObject(control), m_handler(std::move(handler))
    {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        return event->type() == QEvent::KeyPress && m_handler(static_cast<QKeyEvent *>(event));
    }

private:
    std::function<bool(QKeyEvent *)> m_handler;
};

const QString kStoreClosed = QStringLiteral("详细：本地数据库没有打开，无法保存或上传运单！");

} // namespace

Tfrm_biggoodCenterInput::Tfrm_biggoodCenterInput(QWidget *parent) : Tfrm_BasicBoot(parent)
{
    setObjectName(QStringLiteral("frm_biggoodCenterInput"));
    setWindowTitle(QStringLiteral("大货中心代理录入"));
    resize(986, 600);

    conn = named(new StagingDatabase(this), "conn");
    adoInput = named(new StagingQuery(conn, this), "adoInput");
    adoexec = named(new StagingQuery(conn, this), "adoexec");
    adotemp = named(new StagingQuery(conn, this), "adotemp");
    adoInput->setSql(QStringLiteral("select * from TAB_BIG_GOODS "));
    cdsSave = named(new ClientDataSet(this), "cdsSave");
    cdsError = named(new ClientDataSet(this), "cdsError");
    CalcCds = named(new ClientDataSet(this), "CalcCds");
    cds_signcheck = named(new ClientDataSet(this), "cds_signcheck");
    m_signs = std::make_unique<SignedForLookup>(*cds_signcheck);

    adoInput->beforePost = [this](DataSet &ds) { adoInputBeforePost(ds); };
    adoInput->afterInsert = [this](DataSet &ds) { adoInputAfterInsert(ds); };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildPanel();
    DataView1 = named(new TDataView(this), "DataView1");
    DataView1->DS->setDataSet(adoInput);
    // The grid stays enabled while a record is being edited.
    DataView1->DS->onStateChange = [this](DataSource &s) { DataView1DSStateChange(s); };
    declareGridColumns();
    layout->addWidget(DataView1, 1);
    new KeyPressHook(DataView1->DataViewGrid, [this](QKeyEvent *e) {
        if (e->key() != Qt::Key_Delete || e->modifiers() != Qt::NoModifier)
            return false;
        DataView1GridDelete();
        return true;
    });

    // The work panel's button takes no focus: a key folds and unfolds the entry panel.
    auto *fold = new QShortcut(QKeySequence(Qt::Key_F12), this);
    fold->setContext(Qt::WidgetWithChildrenShortcut);
    connect(fold, &QShortcut::activated, WorkPanel1->ShowSpeed, &QToolButton::click);
}

Tfrm_biggoodCenterInput::~Tfrm_biggoodCenterInput() = default;

void Tfrm_biggoodCenterInput::buildPanel()
{
    Panel1 = named(new QFrame(this), "Panel1");
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setFixedHeight(86);
    auto *grid = new QGridLayout(Panel1);
    grid->setContentsMargins(6, 12, 6, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);

    bill_code = named(new DBEdit(Panel1), "bill_code");
    QFont big = bill_code->font();
    big.setPixelSize(16);
    bill_code->setFont(big);
    SendSite = named(new DBLookupComboBox(Panel1), "SendSite");
    DBLookupComboboxEh1 = named(new DBLookupComboBox(Panel1), "DBLookupComboboxEh1");
    Senddate = named(new DBDateTimeEdit(Panel1), "Senddate");
    Senddate->setFocusPolicy(Qt::ClickFocus); // editable, but not on the clerk's Enter path
    DBEditEh2 = named(new DBEdit(Panel1), "DBEditEh2");
    DBEditEh3 = named(new DBEdit(Panel1), "DBEditEh3");
    ComboBox1 = named(new QComboBox(Panel1), "ComboBox1");
    DBEditEh4 = named(new DBEdit(Panel1), "DBEditEh4");
    DBEditEh4->setMinimumWidth(339);
    Button1 = named(new QPushButton(QStringLiteral("保存"), Panel1), "Button1");
    Button1->setVisible(false);
    WorkPanel1 = new TWorkPanel(Panel1); // names itself WorkPanel1
    WorkPanel1->move(0, 0);

    grid->addWidget(captionBox(QStringLiteral("运单编号"), Panel1), 0, 0);
    grid->addWidget(bill_code, 0, 1);
    grid->addWidget(captionBox(QStringLiteral("寄件站点"), Panel1), 0, 2);
    grid->addWidget(SendSite, 0, 3);
    grid->addWidget(captionBox(QStringLiteral("目的网点"), Panel1), 0, 4);
    grid->addWidget(DBLookupComboboxEh1, 0, 5);
    grid->addWidget(captionBox(QStringLiteral("寄件日期"), Panel1), 0, 6);
    grid->addWidget(Senddate, 0, 7);
    grid->addWidget(captionBox(QStringLiteral("重量"), Panel1), 1, 0);
    grid->addWidget(DBEditEh2, 1, 1);
    grid->addWidget(captionBox(QStringLiteral("件数"), Panel1), 1, 2);
    grid->addWidget(DBEditEh3, 1, 3);
    grid->addWidget(captionBox(QStringLiteral("大货类型"), Panel1), 1, 4);
    grid->addWidget(ComboBox1, 1, 5);
    grid->addWidget(captionBox(QStringLiteral("收件地址"), Panel1), 2, 0);
    grid->addWidget(DBEditEh4, 2, 1, 1, 5);
    grid->addWidget(Button1, 2, 7);
    for (int c : {1, 3, 5, 7})
        grid->setColumnStretch(c, 1);
    static_cast<QVBoxLayout *>(this->layout())->addWidget(Panel1);
    WorkPanel1->raise();

    QWidget::setTabOrder(bill_code, SendSite);
    QWidget::setTabOrder(SendSite, DBLookupComboboxEh1);
    QWidget::setTabOrder(DBLookupComboboxEh1, DBEditEh2);
    QWidget::setTabOrder(DBEditEh2, DBEditEh3);
    QWidget::setTabOrder(DBEditEh3, ComboBox1);
    QWidget::setTabOrder(ComboBox1, DBEditEh4);

    connect(bill_code, &DBEdit::exited, this, [this] { exitCheck([this] { bill_codeExit(); }); });
    for (DBLookupComboBox *box : {SendSite, DBLookupComboboxEh1})
        connect(box, &DBLookupComboBox::exited, this,
                [this, box] { exitCheck([this, box] { DBLookupComboboxEh1Exit(box); }); });
    connect(ComboBox1, &QComboBox::currentTextChanged, this, [this] { ComboBox1Change(); });
    connect(Button1, &QPushButton::clicked, this, &Tfrm_biggoodCenterInput::Button1Click);
    new KeyPressHook(DBEditEh4, [this](QKeyEvent *e) {
        if (!isEnter(e))
            return false;
        DBEditEh4KeyPress(e);
        return true;
    });
}

void Tfrm_biggoodCenterInput::DataView1GridDelete()
{
    if (!storeOpen())
        return;
    // After a delete the boxes stand on a new record again, so the next scan cannot overwrite
    // the staged record the grid moved to.
    if (deleteStagedRecordAsked(*adoInput, caption()))
        startNewRecord();
}

void Tfrm_biggoodCenterInput::declareGridColumns()
{
    DataSource *ds = DataView1->DS;
    for (DBEdit *e : {bill_code, DBEditEh2, DBEditEh3, DBEditEh4})
        e->setDataSource(ds);
    bill_code->setDataField(QStringLiteral("BILL_CODE"));
    DBEditEh2->setDataField(QStringLiteral("WEIGHT"));
    DBEditEh3->setDataField(QStringLiteral("PIECE_NUMBER"));
    DBEditEh4->setDataField(QStringLiteral("ACCEPT_ADDRESS"));

    SendSite->setDataSource(ds);
    SendSite->setDataField(QStringLiteral("send_site"));
    setUpSiteLookup(SendSite, {{QStringLiteral("SITE_CODE"), QStringLiteral("站点编号"), 80},
                               {QStringLiteral("SITE_NAME"), QStringLiteral("站点名称"), 120},
                               {QStringLiteral("SUPERIOR_SITE"), QStringLiteral("所属站点"), 120}});
    DBLookupComboboxEh1->setDataSource(ds);
    DBLookupComboboxEh1->setDataField(QStringLiteral("DISPATCH_UNDERLING_SITE"));
    setUpSiteLookup(DBLookupComboboxEh1, deliveringSiteColumns());

    DBGrid *g = DataView1->DataViewGrid;
    g->setColumns({
        {QStringLiteral("BILL_CODE"), QStringLiteral("货单号"), 79},
        {QStringLiteral("Big_Goods_Type"), QStringLiteral("大货类型"), 100},
        {QStringLiteral("WEIGHT"), QStringLiteral("重量"), 40},
        {QStringLiteral("PIECE_NUMBER"), QStringLiteral("件数"), 70},
        {QStringLiteral("ACCEPT_ADDRESS"), QStringLiteral("收件地址"), 150},
        {QStringLiteral("DISPATCH_SITE"), QStringLiteral("派件网点"), 114},
        {QStringLiteral("SEND_DATE"), QStringLiteral("寄件日期"), 90},
        {QStringLiteral("DISPATCH_FEE"), QStringLiteral("大货派费"), 60},
        {QStringLiteral("BIG_GOODS_FEE"), QStringLiteral("大货费"), 65},
        {QStringLiteral("REMARK"), QStringLiteral("备注"), 67},
        {QStringLiteral("send_site"), QStringLiteral("寄件站点"), 69},
        {QStringLiteral("DISPATCH_POUNDAGE"), QStringLiteral("大货派费手续费"), 90},
        {QStringLiteral("SEND_POUNDAGE"), QStringLiteral("大货手续费"), 80},
        {QStringLiteral("CENTER_ACCEPT_FEE"), QStringLiteral("中心收大货费"), 80},
        {QStringLiteral("BL_RECORD_AUDITOR"), QStringLiteral("入帐"), 44, true, true, true},
    });
    // Unlike the site window, rows may be added and corrected in the grid itself.
    g->setAllowedOperations(GridOperations(GridOperation::Insert) | GridOperation::Update | GridOperation::Append);
}

// ---------------------------------------------------------------- opening

void Tfrm_biggoodCenterInput::FormCreate()
{
    Tfrm_BasicBoot::FormCreate();
    m_billRule = GlobalValue(QStringLiteral("AllBill"));
    CalcCds->createDataSet({{QStringLiteral("BILL_CODE"), FieldType::String, 20},
                            {QStringLiteral("SCAN_DATE"), FieldType::DateTime}});
    openStore();

    ComboBox1->blockSignals(true);
    ComboBox1->clear();
    ComboBox1->addItems({QStringLiteral("超重"), QStringLiteral("超长"), QStringLiteral("超体积")});
    ComboBox1->setCurrentIndex(0);
    ComboBox1->blockSignals(false);
    if (dm_GlobalData) {
        SendSite->setListSource(dm_GlobalData->ds_AllSite2);
        DBLookupComboboxEh1->setListSource(dm_GlobalData->ds_AllSite);
        if (dm_GlobalData->cdsAllSite && dm_GlobalData->cdsAllSite->active())
            m_sites = SiteDirectory(*dm_GlobalData->cdsAllSite);
    }
    m_refused.clear();
    // Set once: the clerk may change it, and nothing refreshes it while the window is open.
    Senddate->setValue(ServerNow());
    m_price = PriceFunction::fromHost();
}

void Tfrm_biggoodCenterInput::openStore()
{
    // A store that cannot be opened is reported once; the rest of the window still sets up,
    // and saving and uploading refuse while the staged records are not there.
    try {
        conn->open(BigGoodsStaging::stagingFilePath(stagingFolderSetting()), stagingPasswordSetting());
    } catch (const Error &e) {
        Dialogs::show(QStringLiteral("详细：本地数据库连接失败！\n") + e.message(), caption(), Dialogs::Icon::Stop);
        return;
    }
    try {
        CenterEntryStaging::prepareCenterTable(*conn);
        adoInput->close();
        adoInput->setSql(QStringLiteral("select * from TAB_BIG_GOODS "));
        readStoreAfresh();
    } catch (const Error &e) {
        Dialogs::showError(e);
    }
}

bool Tfrm_biggoodCenterInput::storeOpen() const { return adoInput->active(); }

void Tfrm_biggoodCenterInput::readStoreAfresh()
{
    // The stamp is taken first: a write by the other window while the rows are read makes the
    // next upload read them again rather than trust them.
    m_readStamp = CenterEntryStaging::otherWritersStamp(*conn);
    adoInput->close();
    adoInput->open();
}

void Tfrm_biggoodCenterInput::FormShow()
{
    RegisterControls(DataView1, adoInput, Button1, nullptr);
    startNewRecord();
    bill_code->setFocus();
}

void Tfrm_biggoodCenterInput::startNewRecord()
{
    // The boxes stand on a new record, so typing never overwrites a staged one.
    if (storeOpen() && !adoInput->isEditing())
        adoInput->append();
}

// ---------------------------------------------------------------- small handlers

template <typename Fn>
void Tfrm_biggoodCenterInput::exitCheck(Fn &&check)
{
    if (m_inExitCheck)
        return; // a focus move made by a check is not the clerk's
    m_inExitCheck = true;
    const QScopeGuard done([this] { m_inExitCheck = false; });
    try {
        check();
    } catch (...) {
        Dialogs::showCurrentError();
        dropTheClickThatLeft();
    }
}

void Tfrm_biggoodCenterInput::bill_codeExit()
{
    const QString text = bill_code->text();
    if (text.isEmpty())
        return;
    if (!IsCompanyBillCode(text, m_billRule, false)) {
        bill_code->setFocus();
        throw Error(QStringLiteral("单号规则错误！"));
    }
}

void Tfrm_biggoodCenterInput::DBLookupComboboxEh1Exit(DBLookupComboBox *sender) { ValidateLookupText(sender); }

void Tfrm_biggoodCenterInput::ComboBox1Change()
{
    if (storeOpen() && adoInput->isEditing() && !ComboBox1->currentText().isEmpty())
        adoInput->fieldByName(QStringLiteral("Big_Goods_Type"))->setAsString(ComboBox1->currentText());
}

void Tfrm_biggoodCenterInput::DBEditEh4KeyPress(QKeyEvent *)
{
    if (!storeOpen()) {
        Dialogs::show(kStoreClosed, caption(), Dialogs::Icon::Warning);
        return;
    }
    if (!adoInput->isEditing())
        return;
    try {
        DBEditEh4->updateRecord();
        adoInput->append(); // saves the record typed so far first
        bill_code->setFocus();
    } catch (...) {
        Dialogs::showCurrentError(); // a refusal was shown already and keeps the record in edit
    }
}

void Tfrm_biggoodCenterInput::adoInputAfterInsert(DataSet &ds)
{
    if (!m_lastSendSite.isEmpty())
        ds.fieldByName(QStringLiteral("SEND_SITE"))->setAsString(m_lastSendSite);
}

void Tfrm_biggoodCenterInput::DataView1DSStateChange(DataSource &) {}

// ---------------------------------------------------------------- saving a record

CenterEntryInputs Tfrm_biggoodCenterInput::hostInputs() const
{
    CenterEntryInputs in;
    in.caption = caption();
    in.offline = GlobalValue(QStringLiteral("Offline"));
    in.billRule = m_billRule;
    in.employeeName = GlobalValue(QStringLiteral("employeeName"));
    in.site = GlobalValue(QStringLiteral("site"));
    in.typeBoxText = ComboBox1->currentText();
    in.sendDate = Senddate->value();
    in.now = ServerNow();
    return in;
}

void Tfrm_biggoodCenterInput::adoInputBeforePost(DataSet &ds)
{
    // While an upload re-checks the store nobody can change the host's values or the boxes:
    // they were read once for the run.
    if (!m_recheck) {
        if (const std::optional<QString> was = renumberedStagedRecord(ds))
            refuseRenumbering(ds, *was, caption(), this, [this] {
                adoInput->append(); // saves the new record, and the next one is begun
                bill_code->setFocus();
            });
    }
    CenterEntryInputs in = m_recheckHost ? *m_recheckHost : hostInputs();
    in.newRecord = ds.state() == DataSetState::Insert;
    in.recheck = m_recheck;
    if (m_recheck) {
        // A staged record saved again keeps the sending site it was staged with.
        in.sendSiteText = ds.fieldByName(QStringLiteral("SEND_SITE"))->asString();
    } else {
        in.sendSiteText = SendSite->text();
        in.gridHasFocus = DataView1->DataViewGrid->hasFocus();
    }
    std::optional<EntryRefusal> refusal =
        applyCenterEntryRules(ds, in, m_sites, m_signs.get(), priceFunction(), m_lastSendSite);
    // Staged waybills are unique by their number; the re-check re-saves them as they are.
    if (!refusal && !m_recheck)
        refusal = refuseStagedTwice(ds, in.caption);
    if (refusal)
        refuse(*refusal);
}

void Tfrm_biggoodCenterInput::refuse(const EntryRefusal &r)
{
    if (m_recheck) {
        // Shown when the upload has let go of the staging store.
        m_deferredRefusal = r;
        abortSilently();
    }
    focusTarget(r.focus);
    if (r.severity == EntrySeverity::Error)
        throw Error(r.text); // the standard error display shows it
    showEntryRefusal(r);
    abortSilently();
}

void Tfrm_biggoodCenterInput::focusTarget(EntryFocus focus)
{
    moveEntryFocus(focus, {bill_code, DBEditEh2, DBEditEh3, nullptr, DBLookupComboboxEh1, DataView1->DataViewGrid});
}

// ---------------------------------------------------------------- upload

void Tfrm_biggoodCenterInput::Button1Click()
{
    if (m_upload.running())
        return; // a second click while the upload runs
    if (GlobalValue(QStringLiteral("Offline")) == kOfflineDisconnected) {
        Dialogs::show(QStringLiteral("详细：在脱机状态下无法上传数据到服务器！"), caption(), Dialogs::Icon::Warning);
        return;
    }
    if (!storeOpen()) {
        Dialogs::show(kStoreClosed, caption(), Dialogs::Icon::Warning);
        return;
    }
    if (Dialogs::show(QStringLiteral("确定要存储此运单吗?"), QStringLiteral("提示"), Dialogs::Icon::Question,
                      Dialogs::Yes | Dialogs::No, Dialogs::Yes) != Dialogs::Yes)
        return;
    try {
        // A new row that holds nothing but the preset sending site is not a record.
        if (isBlankNewRecord(*adoInput))
            adoInput->cancel();
        else
            adoInput->checkBrowseMode();
    } catch (const Abort &) {
        return; // the refusal was shown where it happened
    } catch (...) {
        Dialogs::showCurrentError();
        return;
    }

    m_refused.clear();
    m_deferredRefusal.reset();
    // However the upload ends, what the clerk types next is a new record; only a record the
    // re-check stopped at stays in the boxes, to be put right.
    bool recheckStopped = false;
    const auto newRecordNext = qScopeGuard([this, &recheckStopped] {
        if (!recheckStopped)
            standOnNewRecord();
    });
    try {
        // The other entry window may have staged or uploaded rows since they were read.
        {
            BusyCursor busy;
            if (CenterEntryStaging::otherWritersStamp(*conn) != m_readStamp)
                readStoreAfresh();
        }
        EntryUpload::Hooks hooks;
        hooks.profile = CenterEntryUpload::profile();
        hooks.datasets = {adoInput, cdsSave, cdsError, CalcCds, dm_BasicData->comm};
        hooks.caption = caption();
        hooks.owner = hostMainWindow();
        Field *address = adoInput->fieldByName(QStringLiteral("ACCEPT_ADDRESS"));
        hooks.repost = [this, address] {
            // A signed-for record is neither sent nor saved again.
            if (CenterEntryUpload::heldBack(address->asString()))
                adoInput->cancel();
            else
                adoInput->post();
        };
        hooks.enterRecheck = [this](const QStringList &staged) {
            if (GlobalValue(QStringLiteral("Offline")) == kOfflineConnected)
                m_signs->prefetch(staged);
            m_recheckHost = hostInputs();
            m_recheck = true;
        };
        hooks.leaveRecheck = [this] {
            m_recheck = false;
            m_recheckHost.reset();
            m_signs->clearPrefetch();
        };
        if (const std::optional<BigGoodsUpload::Outcome> out = m_upload.run(hooks)) {
            // Only the refusals that stay staged: a record the server already held as staged was saved.
            for (const BigGoodsUpload::Refusal &r : out->refusals)
                m_refused << r.billCode;
            Dialogs::show(CenterEntryUpload::resultText(*out), caption(), Dialogs::Icon::Information);
            const QString problems = CenterEntryUpload::problemsText(*out);
            if (!problems.isEmpty())
                Dialogs::show(problems, caption(), Dialogs::Icon::Warning);
            if (!out->cleanUpError.isEmpty())
                Dialogs::show(QStringLiteral("详细：已上传的运单未能从本地删除，下次上传时会自动处理：") + out->cleanUpError,
                              caption(), Dialogs::Icon::Error);
        }
    } catch (const Abort &) {
        if (m_deferredRefusal) {
            recheckStopped = true;
            const EntryRefusal r = *m_deferredRefusal;
            m_deferredRefusal.reset();
            focusTarget(r.focus);
            showEntryRefusal(r);
        }
    } catch (...) {
        Dialogs::showCurrentError();
    }
}

void Tfrm_biggoodCenterInput::standOnNewRecord()
{
    try {
        // A staged record a failed run left in edit goes back as it is stored.
        if (storeOpen() && adoInput->state() == DataSetState::Edit)
            adoInput->cancel();
        startNewRecord();
        bill_code->setFocus();
    } catch (...) {
        Dialogs::showCurrentError();
    }
}

} // namespace kv
