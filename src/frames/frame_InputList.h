#pragma once

#include <QFrame>
#include <QStringList>

#include "services/BillCodeText.h"

class QCheckBox;
class QKeyEvent;
class QPlainTextEdit;
class QToolButton;

namespace kv {

// The waybill-number list of the query and editing windows: the user types, scans or pastes
// numbers into Memo1, one per line, and ticks CheckBox1 "按单号查询"; the owning window then asks
// for the numbers as an SQL IN list. The numbers live only in the memo's text.
class TInputList : public QFrame {
    Q_OBJECT
public:
    static constexpr int kMaxBillCodes = 800;

    explicit TInputList(QWidget *parent = nullptr);

    QWidget *Panel1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;

    // Sets List to "('last',…,'first')", every line of the memo as a quoted literal (an
    // apostrophe inside a line is doubled), or to empty text after showing why there is nothing
    // to query: no number at all, or more than 800 lines. Shows every number on a line of its own
    // in the memo afterwards.
    void GetBillCodeInList(QString &List);

    // "清空": empties the memo; the check box keeps its state.
    void SpeedButton1Click();
    // Key handler of the memo; runs after the window's own key preview.
    void Memo1KeyDown(QKeyEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace kv
