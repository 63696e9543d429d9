#pragma once

#include "module/ufrm_BasicBoot.h"

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;

namespace kv {

class ClientDataSet;
class DBDateTimeEdit;
class DBLookupComboBox;
class TDataView;
class TInputList;

// Big goods on dispatch: the dispatch scans at a site within a few days, or of listed waybills
// at the login site, whose big-goods records are not yet posted.
class Tfrm_dispGoodsQuery : public Tfrm_BasicBoot {
    Q_OBJECT
public:
    explicit Tfrm_dispGoodsQuery(QWidget *parent = nullptr);
    ~Tfrm_dispGoodsQuery() override;

    // The login-site type that has no subordinate sites to choose.
    static QString secondLevelSiteType() { return QStringLiteral("二级站点"); }

    // --- components, named as the form names them
    QFrame *Panel1 = nullptr;
    TInputList *InputList1 = nullptr;
    QLabel *Label3 = nullptr;
    DBLookupComboBox *DBLookupComboboxEh1 = nullptr; // subordinate site
    QLabel *Label4 = nullptr;
    DBLookupComboBox *DBLookupComboboxEh2 = nullptr; // sending site
    QLabel *Label5 = nullptr;
    DBLookupComboBox *DBLookupComboboxEh3 = nullptr; // scanning site
    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    DBDateTimeEdit *DBDateTimeEditEh1 = nullptr;
    DBDateTimeEdit *DBDateTimeEditEh2 = nullptr;
    QPushButton *Button1 = nullptr;
    TDataView *DataView1 = nullptr;
    ClientDataSet *cdsQuery = nullptr;

    // --- handlers
    void Button1Click();
    void DBLookupComboboxEh1Exit(); // boxes 1 and 3
    void DBLookupComboboxEh2Exit();

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    void buildPanel();
    void declareGridColumns();
    // The statement the boxes ask for; empty when a check refused them (the reason was shown).
    QString querySql();
};

} // namespace kv
