#pragma once

#include <optional>

#include "module/PriceFunction.h"
#include "module/ufrm_BasicBoot.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace kv {

class ClientDataSet;
class DBDateTimeEdit;
class DBLookupComboBox;
class DataSet;
class TDataView;
class TInputList;

// Big goods of a center: the records whose sending or dispatching finance center is the login
// center's, by sending dates (optionally narrowed to a sending and a dispatch site) or by
// waybill numbers. A row posted in its dataset is re-priced; nothing is written to the server.
class Tfrm_CenterQuery : public Tfrm_BasicBoot {
    Q_OBJECT
public:
    explicit Tfrm_CenterQuery(QWidget *parent = nullptr);

    // The host's price function taken at creation; null when CalcPrice named none.
    const PriceFunction *priceFunction() const { return m_price ? &*m_price : nullptr; }

    // --- components, named as the form names them
    TInputList *InputList1 = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    DBDateTimeEdit *ehStartDate = nullptr;
    DBDateTimeEdit *ehEndDate = nullptr;
    QLabel *Label4 = nullptr;
    DBLookupComboBox *DBLookupComboboxEh2 = nullptr; // sending site
    QLabel *Label5 = nullptr;
    DBLookupComboBox *DBLookupComboboxEh1 = nullptr; // dispatch site
    QPushButton *Button1 = nullptr;
    TDataView *DataView1 = nullptr;
    ClientDataSet *cdsQuery = nullptr;

    // --- handlers
    void Button1Click();
    void cdsQueryBeforePost(DataSet &sender);

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    std::optional<PriceFunction> m_price;
};

} // namespace kv
