#pragma once

#include <optional>

#include <QColor>
#include <QHash>

#include "entry/BigGoodsRules.h"
#include "entry/BigGoodsUpload.h"
#include "entry/EntryUpload.h"
#include "module/PriceFunction.h"
#include "module/ufrm_BasicBoot.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace kv {

class ClientDataSet;
class DBDateTimeEdit;
class DBEdit;
class DBLookupComboBox;
class DataSource;
class StagingDatabase;
class StagingQuery;
class TDataView;

// Site entry of big goods: a site clerk keys in big-goods waybills, which are validated, priced
// and staged in the workstation's encrypted store, then uploaded to the server in one batch.
class Tfrm_biggoodInput : public Tfrm_BasicBoot {
    Q_OBJECT
public:
    explicit Tfrm_biggoodInput(QWidget *parent = nullptr);
    ~Tfrm_biggoodInput() override;

    // The host's price function taken at creation; null when CalcPrice named none.
    const PriceFunction *priceFunction() const { return m_price ? &*m_price : nullptr; }
    // Waybill numbers the server refused at the last upload.
    const QStringList &refusedBills() const { return m_refused; }
    // The window's upload (its phases can be watched, for measurements).
    EntryUpload &upload() { return m_upload; }
    // Why a staged waybill stayed after the last upload; empty when it did not.
    QString refusalReason(const QString &billCode) const { return m_refusedReasons.value(billCode.trimmed()); }
    // The background of the grid rows the last upload left staged after a refusal.
    static QColor refusedRowColour() { return QColor(255, 199, 206); }

    // --- components, named as the form names them
    StagingDatabase *conn = nullptr;
    StagingQuery *adoInput = nullptr;
    StagingQuery *adoexec = nullptr;
    StagingQuery *adotemp = nullptr;
    ClientDataSet *cdsSave = nullptr;
    ClientDataSet *cdsError = nullptr;
    ClientDataSet *CalcCds = nullptr;
    ClientDataSet *cds_signcheck = nullptr;
    ClientDataSet *CalcCds1 = nullptr;
    ClientDataSet *TbaCds = nullptr;
    ClientDataSet *TSignCds = nullptr;
    QTimer *Timer1 = nullptr;
    TDataView *DataView1 = nullptr;
    DBDateTimeEdit *Senddate = nullptr;
    DBEdit *bill_code = nullptr;
    QComboBox *ComboBox1 = nullptr;
    DBEdit *DBEditEh2 = nullptr; // weight
    DBEdit *DBEditEh3 = nullptr; // pieces
    QPlainTextEdit *Memo1 = nullptr;
    DBLookupComboBox *DBLookupComboboxEh1 = nullptr;
    DBEdit *DBEditEh4 = nullptr; // delivery address
    DBEdit *DBEditEh1 = nullptr; // center fee, hidden
    QPushButton *Button1 = nullptr;
    QLabel *Label1 = nullptr;

    // --- handlers
    void adoInputBeforePost(DataSet &sender);
    void adoInputAfterScroll(DataSet &sender);
    void adoInputAfterCancel(DataSet &sender);
    void DBEditEh3Exit();
    void Memo1KeyDown(QKeyEvent *event);
    void Memo1Exit();
    void ComboBox1Change();
    void DBLookupComboboxEh1Exit();
    void DBEditEh4KeyPress(QKeyEvent *event);
    void Button1Click();
    void Timer1Timer();
    void DataView1DSStateChange(DataSource &sender);
    // Delete in the grid: the current staged record is discarded after a question naming it.
    void DataView1GridDelete();

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormKeyDown(QKeyEvent *event) override;
    void FormClose(CloseAction &action) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    EntryUpload m_upload;
    void buildPanel();
    void declareGridColumns();
    void refuse(const EntryRefusal &refusal);
    void focusTarget(EntryFocus focus);
    int piecesValue() const;
    void showSubNumbers(const DataSet &ds);
    void commitTypedText();
    // The boxes on a new record, the number box focused, as after a record is saved.
    void standOnNewRecord();

    QString m_billRule;

    // --- refused rows of the last upload: named in the result's details and marked in the grid
    // until the next upload
    void markRefusedRows(const QVector<BigGoodsUpload::Refusal> &refusals);
    QStringList m_refused;
    QHash<QString, QString> m_refusedReasons; // waybill number -> the reason shown
    bool m_refusedMarkerBound = false;

    std::optional<PriceFunction> m_price;
    SiteDirectory m_sites;
    std::unique_ptr<SignedForLookup> m_signs;
    bool m_recheck = false; // the upload is saving the staged records again
    // What the rules read from the host and the boxes, read once for an upload's re-check.
    std::optional<EntryInputs> m_recheckHost;
    EntryInputs hostInputs() const;
};

// Where the window keeps its staging file, and the password of that file: settings of the
// module's ini file (section [LocalData], keys Folder and Password), the folder defaulting to
// the host program's folder and the password to the one every workstation was installed with.
QString stagingFolderSetting();
QString stagingPasswordSetting();

} // namespace kv
