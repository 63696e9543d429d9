#pragma once

#include <memory>
#include <optional>

#include "entry/BigGoodsRules.h"
#include "entry/CenterEntryRules.h"
#include "entry/EntryUpload.h"
#include "module/PriceFunction.h"
#include "module/ufrm_BasicBoot.h"

class QComboBox;
class QFrame;
class QKeyEvent;
class QPushButton;

namespace kv {

class ClientDataSet;
class DBDateTimeEdit;
class DBEdit;
class DBLookupComboBox;
class DataSource;
class StagingDatabase;
class StagingQuery;
class TDataView;
class TWorkPanel;

// Center entry of big goods on behalf of sites: a transfer-center clerk keys in big-goods
// waybills for the sites that sent them, choosing the sending site per record. Records are
// validated, priced and staged in the workstation's staging store (the same file and table as
// the site entry window's), then uploaded to the server in one batch as proxy entries.
class Tfrm_biggoodCenterInput : public Tfrm_BasicBoot {
    Q_OBJECT
public:
    explicit Tfrm_biggoodCenterInput(QWidget *parent = nullptr);
    ~Tfrm_biggoodCenterInput() override;

    // The host's price function taken at creation; null when CalcPrice named none.
    const PriceFunction *priceFunction() const { return m_price ? &*m_price : nullptr; }
    // Waybill numbers the server refused at the last upload.
    const QStringList &refusedBills() const { return m_refused; }
    // The window's upload (its phases can be watched, for measurements).
    EntryUpload &upload() { return m_upload; }
    // The sending site of the last record that passed the site checks.
    const QString &lastSendSite() const { return m_lastSendSite; }

    // --- components, named as the form names them
    StagingDatabase *conn = nullptr;
    StagingQuery *adoInput = nullptr;
    StagingQuery *adoexec = nullptr;
    StagingQuery *adotemp = nullptr;
    ClientDataSet *cdsSave = nullptr;
    ClientDataSet *cdsError = nullptr;
    ClientDataSet *CalcCds = nullptr;
    ClientDataSet *cds_signcheck = nullptr;
    QFrame *Panel1 = nullptr;
    TWorkPanel *WorkPanel1 = nullptr;
    DBEdit *bill_code = nullptr;
    DBLookupComboBox *SendSite = nullptr;
    DBLookupComboBox *DBLookupComboboxEh1 = nullptr; // destination site
    DBDateTimeEdit *Senddate = nullptr;
    DBEdit *DBEditEh2 = nullptr; // weight
    DBEdit *DBEditEh3 = nullptr; // pieces
    QComboBox *ComboBox1 = nullptr;
    DBEdit *DBEditEh4 = nullptr; // receiving address
    QPushButton *Button1 = nullptr;
    TDataView *DataView1 = nullptr;

    // --- handlers
    void bill_codeExit();
    void DBLookupComboboxEh1Exit(DBLookupComboBox *sender);
    void ComboBox1Change();
    void DBEditEh4KeyPress(QKeyEvent *event);
    void DataView1GridDelete();
    void adoInputAfterInsert(DataSet &sender);
    void adoInputBeforePost(DataSet &sender);
    void Button1Click();
    void DataView1DSStateChange(DataSource &sender);

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    EntryUpload m_upload;
    void buildPanel();
    void declareGridColumns();
    void openStore();
    bool storeOpen() const;
    void readStoreAfresh();
    void refuse(const EntryRefusal &refusal);
    void focusTarget(EntryFocus focus);
    void startNewRecord();
    // After an upload, however it ended: a new record, the number box focused.
    void standOnNewRecord();
    // Runs a focus check; the focus moves the check itself makes do not run the others.
    template <typename Fn> void exitCheck(Fn &&check);

    QString m_billRule;
    QStringList m_refused;
    QString m_lastSendSite;
    std::optional<PriceFunction> m_price;
    SiteDirectory m_sites;
    std::unique_ptr<SignedForLookup> m_signs;
    bool m_recheck = false;      // the upload is saving the staged records again
    // What the rules read from the host and the boxes, read once for an upload's re-check.
    std::optional<CenterEntryInputs> m_recheckHost;
    CenterEntryInputs hostInputs() const;
    bool m_inExitCheck = false;
    qint64 m_readStamp = -1; // the store's stamp when adoInput last read it
    // A refusal met while the upload re-checks the staged records, shown once the staging
    // transaction of the re-check is over.
    std::optional<EntryRefusal> m_deferredRefusal;
};

} // namespace kv
