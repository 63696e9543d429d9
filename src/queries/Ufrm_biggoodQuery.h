#pragma once

#include "module/ufrm_BasicBoot.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace kv {

class ClientDataSet;
class DBDateTimeEdit;
class TDataView;
class TInputList;

// Big goods by sending site: the records the login site sent (a second-level site: entered),
// by sending dates or by waybill numbers, with the courier who picked them up. Reads only.
class Tfrm_biggoodQuery : public Tfrm_BasicBoot {
    Q_OBJECT
public:
    explicit Tfrm_biggoodQuery(QWidget *parent = nullptr);

    // --- components, named as the form names them
    TInputList *InputList1 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    DBDateTimeEdit *ehStartDate = nullptr;
    DBDateTimeEdit *ehEndDate = nullptr;
    QPushButton *Button1 = nullptr;
    TDataView *DataView1 = nullptr;
    ClientDataSet *cdsQuery = nullptr;

    // The query action of the hidden button.
    void Button1Click();

protected:
    void FormCreate() override;
    void FormShow() override;
};

} // namespace kv
