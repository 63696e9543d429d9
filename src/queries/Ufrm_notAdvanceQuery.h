#pragma once

#include <optional>

#include "module/ufrm_BasicBoot.h"
#include "queries/NotAdvanceQuerySql.h"

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace kv {

class ClientDataSet;
class DBDateTimeEdit;
class TDataView;
class TInputList;

// Big goods whose fee no prepayment covers yet: totals per sending site and per dispatch site,
// and the records behind a totals row, reached by double-clicking it.
class Tfrm_notAdvanceQuery : public Tfrm_BasicBoot {
    Q_OBJECT
public:
    explicit Tfrm_notAdvanceQuery(QWidget *parent = nullptr);
    ~Tfrm_notAdvanceQuery() override;

    // The pages of PageControl1.
    enum Page { SendTotalPage = 0, SendDetailPage = 1, DispTotalPage = 2, DispDetailPage = 3 };

    // --- components, named as the form names them
    QFrame *Panel1 = nullptr;
    TInputList *InputList1 = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    DBDateTimeEdit *ehStartDate = nullptr;
    DBDateTimeEdit *ehEndDate = nullptr;
    QPushButton *Button1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;
    QWidget *TabSheet2 = nullptr;
    QWidget *TabSheet3 = nullptr;
    QWidget *TabSheet4 = nullptr;
    TDataView *DataView1 = nullptr;
    TDataView *DataView2 = nullptr;
    TDataView *DataView3 = nullptr;
    TDataView *DataView4 = nullptr;
    ClientDataSet *cdsSendTotal = nullptr;
    ClientDataSet *cdsSendDetail = nullptr;
    ClientDataSet *cdsDispTotal = nullptr;
    ClientDataSet *cdsDispDetail = nullptr;

    // --- handlers
    // The query command: acts on the active totals page; on a detail page it does nothing.
    void Button1Click();
    void TabSheet1Show();
    void TabSheet2Show();
    void TabSheet3Show();
    void TabSheet4Show();
    // A double-click on a row of a totals grid: that row's records on the detail page.
    void DataView1DataViewGridDblClick();
    void DataView3DataViewGridDblClick();

    // What the totals now shown on each totals page were asked for (none before a query).
    const std::optional<PrepaidCriteria> &sendTotalCriteria() const { return m_sendCriteria; }
    const std::optional<PrepaidCriteria> &dispTotalCriteria() const { return m_dispCriteria; }

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    void buildPanel();
    TDataView *addPage(QWidget *&sheet, const char *sheetName, const QString &caption, const char *viewName);
    void declareSummaryColumns(TDataView *view, const char *siteField, const QString &siteTitle);
    void declareDetailColumns(TDataView *view, bool dispatchPage);
    void pageShown(int index);
    // The criteria in the boxes now; none when the list or the dates were refused (the reason
    // has been shown).
    std::optional<PrepaidCriteria> askCriteria();
    void queryTotals(PrepaidSide side);
    // The private operations behind the double-clicks: open the detail of the current totals
    // row; false when there is none.
    bool openSendDetail();
    bool openDispDetail();
    bool openDetail(PrepaidSide side);
    // Double-clicks on the rows of a totals grid reach its handler with that row current.
    void watchRowDoubleClicks(TDataView *view, void (Tfrm_notAdvanceQuery::*handler)());

    std::optional<PrepaidCriteria> m_sendCriteria;
    std::optional<PrepaidCriteria> m_dispCriteria;
};

} // namespace kv
