#pragma once

#include <memory>
#include <optional>

#include "center/CenterFees.h"
#include "module/PriceFunction.h"
#include "module/ufrm_BasicBoot.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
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

// Center correction of big-goods records: the clerk lists records by waybill numbers or by
// sending date and sites, edits and deletes them in the grid, has the fees worked out again on
// every post or for all rows at once, and saves with a modification-log row per deletion.
class Tfrm_CenterEdit : public Tfrm_BasicBoot {
    Q_OBJECT
public:
    explicit Tfrm_CenterEdit(QWidget *parent = nullptr);
    ~Tfrm_CenterEdit() override;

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
    QLineEdit *Edit5 = nullptr;                      // the label of ComboBox1
    QComboBox *ComboBox1 = nullptr;                  // big-goods type
    QPushButton *Button3 = nullptr;                  // "重算费用"
    QPushButton *Button1 = nullptr;                  // query, hidden
    QPushButton *Button2 = nullptr;                  // save, hidden
    TDataView *DataView1 = nullptr;
    ClientDataSet *cdsQuery = nullptr;

    // --- handlers; errors are shown, never passed on
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void cdsQueryBeforePost(DataSet &sender);
    void ComboBox1Change();
    void DBLookupComboboxEh1Exit();
    void DBLookupComboboxEh2Exit();
    void DataView1DSStateChange(DataSource &sender);

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    void declareGridColumns();

    std::unique_ptr<CenterCriteriaPanel> m_panel;
    std::optional<PriceFunction> m_price;
};

} // namespace kv
