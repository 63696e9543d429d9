#include "entry/ufrm_biggoodInput.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

#include "data/ClientDataSet.h"
#include "entry/BigGoodsStaging.h"
#include "entry/BigGoodsUpload.h"
#include "entry/EntryRefusalDisplay.h"
#include "entry/EntryUpload.h"
#include "entry/EntryWidgets.h"
#include "entry/StagedRecordQuestions.h"
#include "frames/frame_DataView.h"
#include "module/HostContext.h"
#include "module/IniPropStorage.h"
#include "module/udm_BasicData.h"
#include "module/udm_GlobalData.h"
#include "services/DateServices.h"
#include "services/ufrm_Progress.h"
#include "services/ValidateLookupText.h"
#include "staging/StagingDatabase.h"
#include "staging/StagingQuery.h"
#include "ui/BusyCursor.h"
#include "ui/DBDateTimeEdit.h"
#include "ui/DBEdit.h"
#include "ui/DBGrid.h"
#include "ui/DBLookupComboBox.h"
#include "ui/DataSetModel.h"
#include "ui/DataSource.h"
#include "ui/Dialogs.h"
#include "util/IniFile.h"
#include "hostapi/HostInterface.h"
#include "util/WorkstationFolders.h"

namespace kv {

QString stagingFolderSetting()
{
    const QString folder = GlobalValue(QStringLiteral("LocalDataFolder")).trimmed();
    return folder.isEmpty() ? WorkstationFolders::dataBase() : folder;
}

QString stagingPasswordSetting()
{
    // The password every workstation's staging file was created with, unless the module's
    // settings name another one.
    static const QString installed = QStringLiteral("{5A1C93D0-7E2F-4D61-");
    IniFile ini(moduleIniFileName());
    return ini.readString(QStringLiteral("LocalData"), QStringLiteral("Password"), installed);
}

namespace {

bool isEnter(const QKeyEvent *e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

} // namespace

Tfrm_biggoodInput::Tfrm_biggoodInput(QWidget *parent) : Tfrm_BasicBoot(parent)
{
    setObjectName(QStringLiteral("frm_biggoodInput"));
    setWindowTitle(QStringLiteral("大货录单"));

    conn = named(new StagingDatabase(this), "conn");
    adoInput = named(new StagingQuery(conn, this), "adoInput");
    adoexec = named(new StagingQuery(conn, this), "adoexec");
    adotemp = named(new StagingQuery(conn, this), "adotemp");
    adoInput->setSql(QStringLiteral("select * from TAB_BIG_GOODS"));
    adoexec->setSql(QStringLiteral("select * from TAB_BIG_GOODS"));
    cdsSave = named(new ClientDataSet(this), "cdsSave");
    cdsError = named(new ClientDataSet(this), "cdsError");
    CalcCds = named(new ClientDataSet(this), "CalcCds");
    cds_signcheck = named(new ClientDataSet(this), "cds_signcheck");
    CalcCds1 = named(new ClientDataSet(this), "CalcCds1");
    TbaCds = named(new ClientDataSet(this), "TbaCds");
    TSignCds = named(new ClientDataSet(this), "TSignCds");
    m_signs = std::make_unique<SignedForLookup>(*cds_signcheck);

    adoInput->beforePost = [this](DataSet &ds) { adoInputBeforePost(ds); };
    adoInput->afterScroll = [this](DataSet &ds) { adoInputAfterScroll(ds); };
    adoInput->afterCancel = [this](DataSet &ds) { adoInputAfterCancel(ds); };
    adotemp->beforePost = [this](DataSet &ds) { adoInputBeforePost(ds); };

    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &Tfrm_biggoodInput::Timer1Timer);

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
    Timer1->start();
}

Tfrm_biggoodInput::~Tfrm_biggoodInput() = default;

void Tfrm_biggoodInput::buildPanel()
{
    auto *panel = named(new QFrame(this), "Panel1");
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    // 103 px at the design font; taller when the warning needs more lines to stay readable.
    panel->setMinimumHeight(103);
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);

    Senddate = named(new DBDateTimeEdit(panel), "Senddate");
    Senddate->setReadOnly(true);
    Senddate->setFocusPolicy(Qt::NoFocus);
    bill_code = named(new DBEdit(panel), "bill_code");
    QFont big = bill_code->font();
    big.setPixelSize(16);
    bill_code->setFont(big);
    ComboBox1 = named(new QComboBox(panel), "ComboBox1");
    ComboBox1->setEditable(true);
    DBEditEh2 = named(new DBEdit(panel), "DBEditEh2");
    DBEditEh3 = named(new DBEdit(panel), "DBEditEh3");
    Memo1 = named(new QPlainTextEdit(panel), "Memo1");
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setTabChangesFocus(true);
    Memo1->setEnabled(false);
    DBLookupComboboxEh1 = named(new DBLookupComboBox(panel), "DBLookupComboboxEh1");
    DBEditEh4 = named(new DBEdit(panel), "DBEditEh4");
    // 396 px wide where there is room; narrower in a tiled window rather than cut off.
    DBEditEh4->setMinimumWidth(120);
    DBEditEh1 = named(new DBEdit(panel), "DBEditEh1");
    DBEditEh1->setVisible(false);
    Button1 = named(new QPushButton(QStringLiteral("保存"), panel), "Button1");
    Button1->setVisible(false);
    Label1 = named(new QLabel(QStringLiteral("请准确输入重量(泡货按体积重量计算),因重量不对导致的一系列问题由发件公司自行承担."), panel),
                   "Label1");
    Label1->setWordWrap(true);
    QFont warn = Label1->font();
    warn.setPixelSize(14);
    Label1->setFont(warn);
    Label1->setStyleSheet(QStringLiteral("color: red;"));

    grid->addWidget(captionBox(QStringLiteral("寄件日期"), panel), 0, 0);
    grid->addWidget(Senddate, 0, 1);
    grid->addWidget(captionBox(QStringLiteral("运单编号"), panel), 0, 2);
    grid->addWidget(bill_code, 0, 3);
    grid->addWidget(captionBox(QStringLiteral("大货类型"), panel), 0, 4);
    grid->addWidget(ComboBox1, 0, 5);
    grid->addWidget(captionBox(QStringLiteral("重量"), panel), 1, 0);
    auto *weightRow = new QHBoxLayout;
    weightRow->addWidget(DBEditEh2);
    weightRow->addWidget(new QLabel(QStringLiteral("/KG"), panel));
    grid->addLayout(weightRow, 1, 1);
    grid->addWidget(captionBox(QStringLiteral("件数"), panel), 1, 2);
    auto *piecesRow = new QHBoxLayout;
    piecesRow->addWidget(DBEditEh3);
    piecesRow->addWidget(new QLabel(QStringLiteral("/件"), panel));
    grid->addLayout(piecesRow, 1, 3);
    grid->addWidget(captionBox(QStringLiteral("派件网点"), panel), 1, 4);
    grid->addWidget(DBLookupComboboxEh1, 1, 5);
    grid->addWidget(captionBox(QStringLiteral("派件地址"), panel), 2, 0);
    grid->addWidget(DBEditEh4, 2, 1, 1, 3);
    grid->addWidget(Label1, 3, 0, 1, 6);
    grid->addWidget(captionBox(QStringLiteral("子单号"), panel), 0, 6);
    grid->addWidget(Memo1, 0, 7, 4, 1);
    grid->addWidget(DBEditEh1, 2, 6);
    grid->addWidget(Button1, 2, 6);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 1);
    grid->setColumnStretch(7, 1);
    static_cast<QVBoxLayout *>(this->layout())->addWidget(panel);

    // The clerk's path: number, weight, pieces, sub-numbers, delivering site, address, and the
    // type box last, where the next record's type is chosen.
    QWidget::setTabOrder(bill_code, DBEditEh2);
    QWidget::setTabOrder(DBEditEh2, DBEditEh3);
    QWidget::setTabOrder(DBEditEh3, Memo1);
    QWidget::setTabOrder(Memo1, DBLookupComboboxEh1);
    QWidget::setTabOrder(DBLookupComboboxEh1, DBEditEh4);
    QWidget::setTabOrder(DBEditEh4, ComboBox1);

    connect(DBEditEh3, &DBEdit::exited, this, &Tfrm_biggoodInput::DBEditEh3Exit);
    connect(DBLookupComboboxEh1, &DBLookupComboBox::exited, this, &Tfrm_biggoodInput::DBLookupComboboxEh1Exit);
    connect(ComboBox1, &QComboBox::currentTextChanged, this, [this] { ComboBox1Change(); });
    connect(Button1, &QPushButton::clicked, this, &Tfrm_biggoodInput::Button1Click);
    Memo1->installEventFilter(this);
    DBEditEh4->installEventFilter(this);
}

void Tfrm_biggoodInput::declareGridColumns()
{
    DataSource *ds = DataView1->DS;
    for (DBEdit *e : {bill_code, DBEditEh2, DBEditEh3, DBEditEh4, DBEditEh1})
        e->setDataSource(ds);
    bill_code->setDataField(QStringLiteral("BILL_CODE"));
    DBEditEh2->setDataField(QStringLiteral("WEIGHT"));
    DBEditEh3->setDataField(QStringLiteral("PIECE_NUMBER"));
    DBEditEh4->setDataField(QStringLiteral("ACCEPT_ADDRESS"));
    DBEditEh1->setDataField(QStringLiteral("CENTER_ACCEPT_FEE"));
    DBLookupComboboxEh1->setDataSource(ds);
    DBLookupComboboxEh1->setDataField(QStringLiteral("DISPATCH_UNDERLING_SITE"));
    setUpSiteLookup(DBLookupComboboxEh1, deliveringSiteColumns());

    DataView1->DataViewGrid->setColumns({
        {QStringLiteral("BILL_CODE"), QStringLiteral("货单号"), 79},
        {QStringLiteral("Big_Goods_Type"), QStringLiteral("大货类型"), 100},
        {QStringLiteral("WEIGHT"), QStringLiteral("重量"), 80},
        {QStringLiteral("PIECE_NUMBER"), QStringLiteral("件数"), 88},
        {QStringLiteral("DISPATCH_SITE"), QStringLiteral("派件网点"), 114},
        {QStringLiteral("SEND_DATE"), QStringLiteral("寄件日期"), 116},
        {QStringLiteral("BIG_GOODS_FEE"), QStringLiteral("大货费"), 65},
        {QStringLiteral("REMARK"), QStringLiteral("备注"), 100},
        {QStringLiteral("ACCEPT_ADDRESS"), QStringLiteral("派件地址"), 118},
        {QStringLiteral("BILL_CODE_SUB"), QStringLiteral("子单号"), 90},
        {QStringLiteral("BL_RECORD_AUDITOR"), QStringLiteral("入帐标识"), 80, true, true, true},
    });
    DataView1->setWidthsFollowFont(true);
    DataView1->DataViewGrid->installEventFilter(this);
}

// ---------------------------------------------------------------- opening

void Tfrm_biggoodInput::FormCreate()
{
    Tfrm_BasicBoot::FormCreate();
    m_billRule = GlobalValue(QStringLiteral("AllBill"));
    CalcCds->createDataSet({{QStringLiteral("BILL_CODE"), FieldType::String, 20},
                            {QStringLiteral("SCAN_DATE"), FieldType::DateTime}});

    QString connectError;
    try {
        conn->open(BigGoodsStaging::stagingFilePath(stagingFolderSetting()), stagingPasswordSetting());
    } catch (const Error &e) {
        connectError = e.message();
        Dialogs::show(QStringLiteral("详细：本地数据库连接失败！"), caption(), Dialogs::Icon::Error);
    }
    if (!conn->isOpen())
        throw Error(connectError); // the schema steps cannot run: the window opens without records
    BigGoodsStaging::prepareSiteTable(*conn);
    adoInput->close();
    adoInput->setSql(QStringLiteral("select * from TAB_BIG_GOODS"));
    adoInput->open();

    ComboBox1->blockSignals(true);
    ComboBox1->clear();
    ComboBox1->addItems({QStringLiteral("超重"), QStringLiteral("超长"), QStringLiteral("超体积")});
    ComboBox1->setCurrentIndex(0);
    ComboBox1->blockSignals(false);
    if (dm_GlobalData) {
        DBLookupComboboxEh1->setListSource(dm_GlobalData->ds_AllSite);
        if (dm_GlobalData->cdsAllSite && dm_GlobalData->cdsAllSite->active())
            m_sites = SiteDirectory(*dm_GlobalData->cdsAllSite);
    }
    m_refused.clear();
    Senddate->setValue(ServerNow());
    m_price = PriceFunction::fromHost();
}

void Tfrm_biggoodInput::FormShow()
{
    RegisterControls(DataView1, adoInput, Button1, nullptr);
    // The boxes open on a new record, so the first scan never overwrites a staged one.
    if (adoInput->active() && !adoInput->isEditing())
        adoInput->append();
    bill_code->setFocus();
}

// ---------------------------------------------------------------- keys

void Tfrm_biggoodInput::FormKeyDown(QKeyEvent *event)
{
    // Enter makes a new line in a memo; elsewhere it moves on to the next box.
    if (qobject_cast<QPlainTextEdit *>(QApplication::focusWidget()))
        return;
    Tfrm_BasicBoot::FormKeyDown(event);
}

bool Tfrm_biggoodInput::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == Memo1)
            Memo1KeyDown(key);
        else if (watched == DBEditEh4)
            DBEditEh4KeyPress(key);
        else if (watched == DataView1->DataViewGrid && key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier)
            return DataView1GridDelete(), true;
    } else if (event->type() == QEvent::FocusOut && watched == Memo1) {
        Memo1Exit();
    }
    return Tfrm_BasicBoot::eventFilter(watched, event);
}

void Tfrm_biggoodInput::Memo1KeyDown(QKeyEvent *event)
{
    if (!isEnter(event))
        return;
    if (piecesValue() == Memo1->document()->blockCount() + 1)
        DBLookupComboboxEh1->setFocus(Qt::TabFocusReason);
}

void Tfrm_biggoodInput::DBEditEh4KeyPress(QKeyEvent *event)
{
    if (!isEnter(event) || !adoInput->isEditing())
        return;
    try {
        DBEditEh4->updateRecord();
        adoInput->append();
    } catch (...) {
        Dialogs::showCurrentError(); // a refusal was shown already and keeps the record in edit
    }
}

// ---------------------------------------------------------------- sub-waybill numbers and type

int Tfrm_biggoodInput::piecesValue() const
{
    bool ok = false;
    const int p = DBEditEh3->text().trimmed().toInt(&ok);
    return ok ? p : 0;
}

void Tfrm_biggoodInput::DBEditEh3Exit()
{
    if (!DBEditEh3->text().isEmpty() && piecesValue() > 1) {
        Memo1->setEnabled(true);
        Memo1->setFocus(Qt::TabFocusReason);
        return;
    }
    Memo1->clear();
    Memo1->setEnabled(false);
    // The clerk lowered the pieces to one: the sub-waybill numbers kept from before go too.
    // Passing through the box without changing it clears nothing.
    if (DBEditEh3->isModified() && adoInput->isEditing() &&
        !adoInput->fieldByName(QStringLiteral("BILL_CODE_SUB"))->isNull())
        adoInput->fieldByName(QStringLiteral("BILL_CODE_SUB"))->clear();
}

void Tfrm_biggoodInput::Memo1Exit()
{
    if (!adoInput->active() || !adoInput->isEditing())
        return;
    const QString joined = joinSubNumbers(Memo1->toPlainText());
    Field *sub = adoInput->fieldByName(QStringLiteral("BILL_CODE_SUB"));
    if (!joined.isEmpty())
        sub->setAsString(joined);
    else if (Memo1->document()->isModified() && !sub->isNull())
        sub->clear(); // the clerk emptied the list: the record must not keep the old numbers
}

void Tfrm_biggoodInput::adoInputAfterScroll(DataSet &ds)
{
    if (m_recheck)
        return; // the upload reads the record itself; the boxes stay as they are
    showSubNumbers(ds);
}

void Tfrm_biggoodInput::showSubNumbers(const DataSet &ds)
{
    Memo1->clear();
    Field *pieces = ds.active() ? ds.fieldByName(QStringLiteral("PIECE_NUMBER")) : nullptr;
    if (pieces && !pieces->isNull() && pieces->asInteger() > 1) {
        Memo1->setEnabled(true);
        Memo1->setPlainText(splitSubNumbers(ds.fieldByName(QStringLiteral("BILL_CODE_SUB"))->asString()).join(QLatin1Char('\n')));
    } else {
        Memo1->setEnabled(false);
    }
    Memo1->document()->setModified(false); // shown, not typed
}

void Tfrm_biggoodInput::adoInputAfterCancel(DataSet &ds)
{
    Memo1->clear();
    // Cancelling leaves a staged record current (the one before a dropped new record, or the
    // edited one as stored): the box shows its numbers, as for any record that becomes current.
    if (!m_recheck && !ds.isEmpty() && ds.currentRow() >= 0)
        showSubNumbers(ds);
}

void Tfrm_biggoodInput::ComboBox1Change()
{
    if (adoInput->active() && adoInput->isEditing() && !ComboBox1->currentText().isEmpty())
        adoInput->fieldByName(QStringLiteral("Big_Goods_Type"))->setAsString(ComboBox1->currentText());
}

void Tfrm_biggoodInput::DBLookupComboboxEh1Exit() { ValidateLookupText(DBLookupComboboxEh1); }

void Tfrm_biggoodInput::DataView1DSStateChange(DataSource &) {}

void Tfrm_biggoodInput::Timer1Timer()
{
    try {
        Senddate->setValue(ServerNow());
    } catch (const Error &) {
        // no server time this second; the box keeps the last one
    }
}

// ---------------------------------------------------------------- saving a record

EntryInputs Tfrm_biggoodInput::hostInputs() const
{
    EntryInputs in;
    in.caption = caption();
    in.offline = GlobalValue(QStringLiteral("Offline"));
    in.billRule = m_billRule;
    in.loginSiteType = GlobalCds(QStringLiteral("loginSite"))->fieldByName(QStringLiteral("type"))->asString();
    in.site = GlobalValue(QStringLiteral("site"));
    in.ownerSite = GlobalValue(QStringLiteral("OwnerSite"));
    in.employeeName = GlobalValue(QStringLiteral("employeeName"));
    in.typeBoxText = ComboBox1->currentText();
    in.sendDate = Senddate->value();
    in.now = ServerNow();
    return in;
}

void Tfrm_biggoodInput::adoInputBeforePost(DataSet &ds)
{
    // While an upload re-checks the store nobody can change the host's values or the boxes:
    // they were read once for the run.
    if (!m_recheck) {
        if (const std::optional<QString> was = renumberedStagedRecord(ds)) {
            const QString subNumbers = Memo1->toPlainText();
            refuseRenumbering(ds, *was, caption(), this, [this, subNumbers] {
                Memo1->setEnabled(piecesValue() > 1);
                Memo1->setPlainText(subNumbers);
                Memo1->document()->setModified(true);
                adoInput->append(); // saves the new record, and the next one is begun
                bill_code->setFocus();
            });
        }
    }
    EntryInputs in = m_recheckHost ? *m_recheckHost : hostInputs();
    in.recheck = m_recheck;
    if (m_recheck) {
        // A staged record saved again: its own pieces and sub-numbers, not the boxes'.
        Field *pieces = ds.fieldByName(QStringLiteral("PIECE_NUMBER"));
        in.piecesText = pieces->isNull() ? QString() : pieces->asString();
        in.memoText = splitSubNumbers(ds.fieldByName(QStringLiteral("BILL_CODE_SUB"))->asString()).join(QLatin1Char('\n'));
    } else {
        in.piecesText = DBEditEh3->text();
        in.memoText = Memo1->toPlainText();
        in.gridHasFocus = DataView1->DataViewGrid->hasFocus();
    }
    std::optional<EntryRefusal> refusal = applySiteEntryRules(ds, in, m_sites, m_signs.get(), priceFunction());
    // Staged waybills are unique by their number; the re-check re-saves them as they are.
    if (!refusal && !m_recheck)
        refusal = refuseStagedTwice(ds, in.caption);
    if (!m_recheck) {
        const bool typed = Memo1->document()->isModified();
        if (Memo1->toPlainText() != in.memoText)
            Memo1->setPlainText(in.memoText);
        Memo1->document()->setModified(typed);
    } else if (refusal) {
        // The re-check stops at this record and leaves it to the clerk: the boxes show it whole.
        showSubNumbers(ds);
    }
    if (refusal)
        refuse(*refusal);
}

void Tfrm_biggoodInput::refuse(const EntryRefusal &r)
{
    focusTarget(r.focus);
    if (r.severity == EntrySeverity::Error)
        throw Error(r.text); // the standard error display shows it
    showEntryRefusal(r);
    abortSilently();
}

void Tfrm_biggoodInput::focusTarget(EntryFocus focus)
{
    moveEntryFocus(focus, {bill_code, DBEditEh2, DBEditEh3, Memo1, DBLookupComboboxEh1, DataView1->DataViewGrid});
}

// ---------------------------------------------------------------- closing and discarding

void Tfrm_biggoodInput::FormClose(CloseAction &action)
{
    // A record typed but not yet saved is not lost without a word: save it, drop it, or stay.
    if (!closingByHost() && adoInput->active() && adoInput->isEditing() && adoInput->modified()) {
        const Dialogs::Button answer =
            Dialogs::show(QStringLiteral("详细：正在录入的运单还没有保存，是否保存？"), caption(), Dialogs::Icon::Question,
                          Dialogs::Yes | Dialogs::No | Dialogs::Cancel, Dialogs::Cancel);
        if (answer == Dialogs::Cancel) {
            action = CloseAction::None;
            return;
        }
        try {
            if (answer == Dialogs::Yes) {
                commitTypedText();
                adoInput->post();
            } else {
                adoInput->cancel();
            }
        } catch (...) {
            Dialogs::showCurrentError(); // a refusal was shown already; the record stays to be corrected
            action = CloseAction::None;
            return;
        }
    }
    Tfrm_BasicBoot::FormClose(action);
}

void Tfrm_biggoodInput::commitTypedText()
{
    // A text still pending in the focused box goes into the record before it is saved.
    if (auto *edit = qobject_cast<DBEdit *>(QApplication::focusWidget()))
        edit->updateRecord();
    if (QApplication::focusWidget() == Memo1)
        Memo1Exit();
}

void Tfrm_biggoodInput::DataView1GridDelete()
{
    // After a delete the boxes stand on a new record again, so the next scan cannot overwrite
    // the staged record the grid moved to.
    if (deleteStagedRecordAsked(*adoInput, caption()))
        standOnNewRecord();
}

// ---------------------------------------------------------------- upload

void Tfrm_biggoodInput::Button1Click()
{
    if (m_upload.running())
        return; // a second click while the upload runs
    if (GlobalValue(QStringLiteral("Offline")) == kOfflineDisconnected) {
        Dialogs::show(QStringLiteral("详细：在脱机状态下无法上传数据到服务器！"), caption(), Dialogs::Icon::Warning);
        return;
    }
    try {
        if (adoInput->active()) {
            if (Dialogs::show(QStringLiteral("确定要存储此运单吗?"), QStringLiteral("提示"), Dialogs::Icon::Question,
                              Dialogs::Yes | Dialogs::No, Dialogs::Yes) != Dialogs::Yes)
                return;
            adoInput->checkBrowseMode(); // a record being typed is saved; an untouched new one dropped
        }
    } catch (const Abort &) {
        return; // the record being typed was refused, and stays to be put right
    } catch (...) {
        Dialogs::showCurrentError();
        return;
    }

    // However the upload ends, what the clerk types next is a new record; only a record the
    // re-check stopped at stays in the boxes, to be put right.
    bool recheckStopped = false;
    const auto newRecordNext = qScopeGuard([this, &recheckStopped] {
        if (!recheckStopped)
            standOnNewRecord();
    });
    try {
        markRefusedRows({});

        EntryUpload::Hooks hooks;
        hooks.profile = BigGoodsUpload::siteProfile();
        hooks.datasets = {adoInput, cdsSave, cdsError, CalcCds, dm_BasicData->comm};
        hooks.caption = caption();
        hooks.owner = hostMainWindow();
        hooks.repost = [this] { adoInput->post(); };
        hooks.enterRecheck = [this](const QStringList &staged) {
            // Every staged waybill's signature is fetched once, in batches, for the re-check.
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
        const std::optional<BigGoodsUpload::Outcome> out = m_upload.run(hooks);
        if (!out)
            return;
        // Only the refusals that stay staged: a record the server already held as staged was saved.
        m_refused.clear();
        for (const BigGoodsUpload::Refusal &r : out->refusals)
            m_refused << r.billCode;
        markRefusedRows(out->refusals);

        // What reached the server is told first, whatever the clean-up did.
        Dialogs::Message result;
        result.text = BigGoodsUpload::resultText(hooks.profile, *out);
        result.caption = caption();
        // An upload the server did not take is said to have failed, and why, under the counts.
        result.icon = out->applyFailed ? Dialogs::Icon::Warning : Dialogs::Icon::Information;
        QStringList details;
        if (out->applyFailed && !out->applyError.isEmpty())
            details << QStringLiteral("上传中断，没有保存的运单仍留在本地：%1").arg(out->applyError);
        if (!out->refusals.isEmpty())
            details << BigGoodsUpload::refusalDetails(*out);
        result.details = details.join(QLatin1Char('\n'));
        Dialogs::show(result);
        if (!out->cleanUpError.isEmpty())
            Dialogs::show(QStringLiteral("详细：已上传的运单未能从本地删除，下次上传时会自动处理：") + out->cleanUpError,
                          caption(), Dialogs::Icon::Error);
    } catch (const Abort &) {
        recheckStopped = true; // the refusal was shown where it happened
    } catch (...) {
        Dialogs::showCurrentError();
    }
}

void Tfrm_biggoodInput::standOnNewRecord()
{
    try {
        if (!adoInput->active())
            return;
        // A staged record a failed run left in edit goes back as it is stored.
        if (adoInput->state() == DataSetState::Edit)
            adoInput->cancel();
        if (!adoInput->isEditing())
            adoInput->append();
        bill_code->setFocus();
    } catch (...) {
        Dialogs::showCurrentError();
    }
}

void Tfrm_biggoodInput::markRefusedRows(const QVector<BigGoodsUpload::Refusal> &refusals)
{
    m_refusedReasons.clear();
    for (const BigGoodsUpload::Refusal &r : refusals)
        m_refusedReasons.insert(r.billCode.trimmed(), r.reason);
    DBGrid *grid = DataView1->DataViewGrid;
    if (!m_refusedMarkerBound && !m_refusedReasons.isEmpty()) {
        // Chained after the data view's own colouring, which stays as it is for other rows.
        m_refusedMarkerBound = true;
        grid->onGetCellParams = [this, base = grid->onGetCellParams](DBGrid &g, GridColumn *column, int modelRow,
                                                                      QColor &background) {
            if (base)
                base(g, column, modelRow, background);
            if (m_refusedReasons.isEmpty() || !adoInput->active())
                return;
            const int view = g.dataModel()->viewRowOf(modelRow);
            const Field *code = adoInput->findField(QStringLiteral("BILL_CODE"));
            if (view < 0 || view >= adoInput->recordCount() || !code)
                return;
            if (m_refusedReasons.contains(adoInput->valueAt(view, code->index()).toString().trimmed()))
                background = refusedRowColour();
        };
    }
    grid->viewport()->update();
}

} // namespace kv
