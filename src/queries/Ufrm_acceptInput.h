#pragma once

#include "module/ufrm_BasicBoot.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace kv {

class ClientDataSet;
class DBDateTimeEdit;
class DBLookupComboBox;
class TDataView;
class TInputList;

// Big goods by dispatching site: by sending dates the records the login site has to deliver
// (a second-level site: as subordinate dispatch site), optionally narrowed to a sending site and
// a subordinate site, with the delivering courier; by waybill numbers any record. Reads only.
class Tfrm_acceptInput : public Tfrm_BasicBoot {
    Q_OBJECT
public:
    explicit Tfrm_acceptInput(QWidget *parent = nullptr);

    // --- components, named as the form names them
    TInputList *InputList1 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    DBDateTimeEdit *ehStartDate = nullptr;
    DBDateTimeEdit *ehEndDate = nullptr;
    QLabel *Label3 = nullptr;
    DBLookupComboBox *DBLookupComboboxEh1 = nullptr; // subordinate site
    QLabel *Label4 = nullptr;
    DBLookupComboBox *DBLookupComboboxEh2 = nullptr; // sending site
    QPushButton *Button1 = nullptr;
    TDataView *DataView1 = nullptr;
    ClientDataSet *cdsQuery = nullptr;

    // --- handlers
    void Button1Click();
    void DBLookupComboboxEh1Exit();
    void DBLookupComboboxEh2Exit();

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    // The exit checks of both site boxes, as if the focus had left them; false when a box held
    // text that names no listed site (the box is emptied and keeps the focus).
    bool checkSiteBoxes();
};

} // namespace kv
