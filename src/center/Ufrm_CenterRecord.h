#pragma once

#include <memory>
#include <optional>

#include "center/CenterFees.h"
#include "entry/BigGoodsRules.h"
#include "module/PriceFunction.h"
#include "module/ufrm_BasicBoot.h"

class QFrame;
class QGroupBox;
class QPushButton;

namespace kv {

class CenterCriteriaPanel;
class ClientDataSet;
class DBDateTimeEdit;
class DBLookupComboBox;
class DataSet;
class DataSource;
class TDataView;
class TInputList;

// Batch accounting: the clerk of a transfer center lists the signed-for big goods of the
// center's finance center that are not posted yet, posts them all in one pass (the signing site
// becomes the dispatch site, the fees are worked out again) and saves with the modification log.
class Tfrm_CenterRecord : public Tfrm_BasicBoot {
    Q_OBJECT
public:
    explicit Tfrm_CenterRecord(QWidget *parent = nullptr);
    ~Tfrm_CenterRecord() override;

    // The host's price function taken at creation; null when CalcPrice named none.
    const PriceFunction *priceFunction() const { return m_price ? &*m_price : nullptr; }

    // --- components, named as the form names them
    QFrame *Panel1 = nullptr;
    TInputList *InputList1 = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    DBDateTimeEdit *ehStartDate = nullptr;
    DBDateTimeEdit *ehEndDate = nullptr;
    DBLookupComboBox *DBLookupComboboxEh2 = nullptr; // sending site
    DBLookupComboBox *DBLookupComboboxEh1 = nullptr; // dispatch site
    QPushButton *Button3 = nullptr;                  // "批量录帐"
    QPushButton *Button1 = nullptr;                  // query, hidden
    QPushButton *Button2 = nullptr;                  // save, hidden
    TDataView *DataView1 = nullptr;
    ClientDataSet *cdsQuery = nullptr;
    ClientDataSet *cdsSign = nullptr;

    // --- handlers; errors are shown, never passed on
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void cdsQueryBeforePost(DataSet &sender);
    void DataView1DSStateChange(DataSource &sender);

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    void declareGridColumns();

    std::unique_ptr<CenterCriteriaPanel> m_panel;
    std::optional<PriceFunction> m_price;
    AccountingRules m_accountingRules;
    SiteDirectory m_sites;
    std::optional<ModifierStamp> m_runStamp; // read once for a batch run
};

} // namespace kv
