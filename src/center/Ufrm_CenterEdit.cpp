/*
 * Builds the center correction window around one client dataset. The shared criteria panel
 * supplies the query, the grid edits and deletes the listed rows, and saving goes through
 * saveCenterChanges on the basic-data connection. Every post passes through cdsQueryBeforePost,
 * whether it comes from the grid or from the recalculation run. That hook stamps the modifier and
 * reprices the record with the price function read in FormCreate. The recalculation button walks
 * all rows with a RowBatch, editing and posting each one so that this same hook reprices it.
 */
#include "center/Ufrm_CenterEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "center/CenterActions.h"
#include "center/CenterCriteriaPanel.h"
#include "center/CenterSave.h"
#include "center/CenterSql.h"
#include "center/RowBatch.h"
#include "data/ClientDataSet.h"
#include "frames/frame_DataView.h"
#include "module/HostContext.h"
#include "module/udm_BasicData.h"
#include "services/ValidateLookupText.h"
#include "services/ufrm_Progress.h"
#include "ui/Named.h"
#include "ui/DBGrid.h"
#include "ui/DBLookupComboBox.h"
#include "ui/Dialogs.h"

namespace kv {

namespace {

// Rows per step of the progress window.
constexpr int kRowsPerStep = 30;

} // namespace

Tfrm_CenterEdit::Tfrm_CenterEdit(QWidget *parent) : Tfrm_BasicBoot(parent)
{
    setObjectName(QStringLiteral("frm_CenterEdit"));
    setWindowTitle(QStringLiteral("中心大货编辑"));
    resize(1036, 537);

    cdsQuery = named(new ClientDataSet(this), "cdsQuery");
    // The update check fields come from centerSaveCheckFields. Inserts are refused on the dataset
    // itself, so, together with the grid's update and delete operations, the clerk can only change
    // or delete records that a query listed.
    cdsQuery->setUpdateCheckFields(centerSaveCheckFields());
    cdsQuery->setCanInsert(false);
    // Hooking beforePost here means that grid edits and the batch recalculation both reprice each
    // record before it is posted.
    cdsQuery->beforePost = [this](DataSet &ds) { cdsQueryBeforePost(ds); };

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

    // A read-only, frameless, unfocusable line edit with a transparent background serves as the
    // caption of the type box.
    Edit5 = named(new QLineEdit(QStringLiteral("大货类型"), Panel1), "Edit5");
    Edit5->setReadOnly(true);
    Edit5->setFrame(false);
    Edit5->setFocusPolicy(Qt::NoFocus);
    Edit5->setFixedWidth(60);
    Edit5->setStyleSheet(QStringLiteral("background: transparent;"));
    ComboBox1 = named(new QComboBox(Panel1), "ComboBox1");
    // The box is editable, so a type other than the three listed can be typed. ComboBox1Change
    // writes any non-empty text into a record being edited.
    ComboBox1->setEditable(true);
    ComboBox1->setMinimumWidth(90);
    Button3 = named(new QPushButton(QStringLiteral("重算费用"), Panel1), "Button3");
    Button1 = named(new QPushButton(QStringLiteral("查询"), Panel1), "Button1");
    // The query and save buttons are created hidden. FormShow still hands both to
    // RegisterControls.
    Button1->setVisible(false);
    Button2 = named(new QPushButton(QStringLiteral("保存"), Panel1), "Button2");
    Button2->setVisible(false);
    m_panel->tail->addWidget(Edit5);
    m_panel->tail->addWidget(ComboBox1);
    m_panel->tail->addSpacing(12);
    m_panel->tail->addWidget(Button3);
    m_panel->tail->addWidget(Button1);
    m_panel->tail->addWidget(Button2);
    layout->addWidget(Panel1);

    DataView1 = named(new TDataView(this), "DataView1");
    DataView1->DS->setDataSet(cdsQuery);
    // The grid stays enabled while a row is being edited in it.
    DataView1->DS->onStateChange = [this](DataSource &s) { DataView1DSStateChange(s); };
    // Update and Delete only: matches the dataset refusing inserts.
    DataView1->DataViewGrid->setAllowedOperations(GridOperation::Update | GridOperation::Delete);
    declareGridColumns();
    layout->addWidget(DataView1, 1);

    connect(Button1, &QPushButton::clicked, this, &Tfrm_CenterEdit::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tfrm_CenterEdit::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &Tfrm_CenterEdit::Button3Click);
    connect(ComboBox1, &QComboBox::currentTextChanged, this, [this] { ComboBox1Change(); });
    connect(DBLookupComboboxEh1, &DBLookupComboBox::exited, this, &Tfrm_CenterEdit::DBLookupComboboxEh1Exit);
    connect(DBLookupComboboxEh2, &DBLookupComboBox::exited, this, &Tfrm_CenterEdit::DBLookupComboboxEh2Exit);
}

Tfrm_CenterEdit::~Tfrm_CenterEdit() = default;

void Tfrm_CenterEdit::declareGridColumns()
{
    // Each summed column gets two footers: its caption as static text, centered, and the column's
    // sum, right-aligned.
    const auto sum = [](const char *caption) {
        return QVector<GridFooter>{{Qt::AlignCenter, FooterValueType::StaticText, QString::fromUtf8(caption)},
                                   {Qt::AlignRight, FooterValueType::Sum}};
    };
    //                field                        title              width visible RO    check
    DataView1->DataViewGrid->setColumns({
        {"BL_RECORD_AUDITOR", "录帐", 54, true, false, true},
        {"BILL_CODE", "单号", 65},
        {"SEND_DATE", "寄件日期", 65},
        {"BIG_GOODS_TYPE", "大货类型", 100},
        {"WEIGHT", "重量", 65, true, false, false, sum("重量")},
        {"PIECE_NUMBER", "件数", 65, true, false, false, sum("件数")},
        {"CENTER_ACCEPT_FEE", "中心收大货费", 80, true, false, false, sum("中心收大货费")},
        {"DISPATCH_SITE", "结算派件站点", 97},
        {"BIG_GOODS_FEE", "大货费", 65, true, false, false, sum("大货费")},
        {"DISPATCH_FEE", "大货派费", 65, true, false, false, sum("大货派费")},
        {"SEND_SITE", "结算寄件站点", 103},
        {"REGISTER_SITE", "寄件站点", 65, true, true},
        {"REMARK", "派件地址", 78},
        {"MODIFIER", "修改人", 65},
        {"DISPATCH_UNDERLING_SITE", "派件站点", 67, false, true},
        {"DISPATCH_POUNDAGE", "大货派费手续费", 90, false, false, false, sum("大货派费手续费")},
        {"SEND_POUNDAGE", "大货手续费", 80, false, false, false, sum("大货手续费")},
        {"send_finance_center", "寄件财务中心", 90},
        {"dispatch_finance_center", "派件财务中心", 90},
    });
}

// ---------------------------------------------------------------- opening

void Tfrm_CenterEdit::FormCreate()
{
    Tfrm_BasicBoot::FormCreate();
    m_panel->start();
    // The type box before the price function: a window without one still lists and edits.
    ComboBox1->blockSignals(true);
    ComboBox1->clear();
    ComboBox1->addItems({QStringLiteral("超重"), QStringLiteral("超长"), QStringLiteral("超体积")});
    ComboBox1->setCurrentIndex(0);
    ComboBox1->blockSignals(false);
    // Read last so that the type box is ready even when no price function exists. In that case
    // priceFunction() is null, queries still work, and cdsQueryBeforePost stops every post.
    m_price = PriceFunction::fromHost();
}

void Tfrm_CenterEdit::FormShow() { RegisterControls(DataView1, cdsQuery, Button2, Button1); }

// ---------------------------------------------------------------- query

void Tfrm_CenterEdit::Button1Click()
{
    runCenterAction([this] {
        // Nothing is queried when the panel yields no criteria or the clerk will not drop unsaved
        // changes.
        const std::optional<CenterCriteria> criteria = m_panel->read();
        if (!criteria || !mayDropChanges(*cdsQuery, caption()))
            return;
        // The dataset is closed before its command text changes, so the next open runs the new
        // query.
        cdsQuery->close();
        cdsQuery->setCommandText(centerEditQuery(*criteria));
        cdsQuery->open();
    });
}

void Tfrm_CenterEdit::DBLookupComboboxEh1Exit() { ValidateLookupText(DBLookupComboboxEh1); }
void Tfrm_CenterEdit::DBLookupComboboxEh2Exit() { ValidateLookupText(DBLookupComboboxEh2); }
void Tfrm_CenterEdit::DataView1DSStateChange(DataSource &) {}

// ---------------------------------------------------------------- editing

void Tfrm_CenterEdit::cdsQueryBeforePost(DataSet &ds)
{
    // Checked before any field is touched: without a usable price function the clerk is warned and
    // abortSilently is called ahead of the modifier stamp and the repricing.
    if (!canPrice(priceFunction())) {
        Dialogs::show(noPriceFunctionText(), caption(), Dialogs::Icon::Warning);
        abortSilently();
    }
    // The modifier stamp goes on first, then repriceCenterEdit works the fees out from the
    // record's current fields.
    ModifierStamp::fromHost().applyTo(ds);
    repriceCenterEdit(ds, *priceFunction());
}

void Tfrm_CenterEdit::ComboBox1Change()
{
    // Only a record in Edit state takes the type, and an empty text is ignored. Changing the box
    // while browsing alters no record.
    if (cdsQuery->state() == DataSetState::Edit && !ComboBox1->currentText().isEmpty())
        cdsQuery->fieldByName(QStringLiteral("Big_Goods_Type"))->setAsString(ComboBox1->currentText());
}

// ---------------------------------------------------------------- save

void Tfrm_CenterEdit::Button2Click()
{
    runCenterAction([this] { saveCenterChanges(*cdsQuery, *dm_BasicData->comm, caption()); });
}

// ---------------------------------------------------------------- recalculation

void Tfrm_CenterEdit::Button3Click()
{
    runCenterAction([this] {
        // A closed or empty dataset ends the click before the question is asked.
        if (!cdsQuery->active() || cdsQuery->isEmpty())
            return;
        if (Dialogs::show(QStringLiteral("是否进行批量计算?"), QStringLiteral("提示"), Dialogs::Icon::Question,
                          Dialogs::Yes | Dialogs::No, Dialogs::Yes) != Dialogs::Yes)
            return;
        const QString preparing = QStringLiteral("准备批量计算.");
        // Whatever ends the run, the progress window goes and the host's window is enabled.
        ProgressRun run(hostMainWindow(), preparing, preparing, cdsQuery->recordCount() / kRowsPerStep + 2);
        QCoreApplication::processEvents();
        StepProgress(preparing, -1);
        {
            // The batch lives in its own block so that its destructor restores the sort and
            // re-enables the controls before the closing step and first().
            RowBatch batch(*cdsQuery);
            int counter = 0;
            for (int i = 0; i < batch.size(); ++i) {
                // A record whose bookmark no longer leads anywhere is skipped and not counted.
                if (!batch.moveTo(i))
                    continue;
                // The edit and post change no field themselves. They exist to run
                // cdsQueryBeforePost, which reprices the row. A failed post leaves the loop, and
                // RowBatch cancels that record's edit.
                cdsQuery->edit();
                cdsQuery->post();
                // counter counts only the rows actually reached, so skipped rows do not advance
                // the progress.
                if (++counter % kRowsPerStep == 0)
                    StepProgress(QStringLiteral("正在批量计算."), -1);
            }
        }
        StepProgress(QStringLiteral("批量计算完毕."), -2);
        // Returns to the first record in the restored sort order.
        cdsQuery->first();
        Dialogs::show(QStringLiteral("详细：批量计算完毕！"), caption(), Dialogs::Icon::Information);
    });
}

} // namespace kv
