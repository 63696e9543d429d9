#pragma once

#include <QString>
#include <optional>

#include "center/CenterSql.h"

class QBoxLayout;
class QFrame;
class QGroupBox;
class QLabel;
class QWidget;

namespace kv {

class DBDateTimeEdit;
class DBLookupComboBox;
class TInputList;

// The criteria strip that the center edit and batch accounting windows share: the waybill
// list, the sending-date range and the sending and dispatch site boxes. Each window adds its
// own controls at the end (`tail`).
class CenterCriteriaPanel {
public:
    // Builds the strip as a child of `window`, named as the forms name its controls.
    explicit CenterCriteriaPanel(QWidget *window);

    QFrame *Panel1 = nullptr;
    TInputList *InputList1 = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QLabel *Label1 = nullptr;
    DBDateTimeEdit *ehStartDate = nullptr;
    QLabel *Label2 = nullptr;
    DBDateTimeEdit *ehEndDate = nullptr;
    QLabel *Label4 = nullptr;
    DBLookupComboBox *DBLookupComboboxEh2 = nullptr; // sending site
    QLabel *Label5 = nullptr;
    DBLookupComboBox *DBLookupComboboxEh1 = nullptr; // dispatch site
    QBoxLayout *tail = nullptr;

    // The creation step: the date boxes at today's bounds, the site boxes on the all-sites list.
    void start();

    // The criteria as the boxes hold them, or nothing after the reason was shown: an empty or
    // too long waybill list, or a date range that is not acceptable (at most 32 days).
    std::optional<CenterCriteria> read() const;

    static constexpr int kMaxDays = 32;
};

} // namespace kv
