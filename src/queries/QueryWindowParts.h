#pragma once

#include <QString>
#include <optional>

#include "queries/QuerySql.h"

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace kv {

class ClientDataSet;
class DBDateTimeEdit;
class DBLookupComboBox;
class DataSource;
class TInputList;

// The pieces the sending-side, dispatch-side and center queries share: the criteria strip with
// the waybill-number list, the two date boxes, the site boxes, the hidden query button, and the
// step from what the clerk set to a checked query mode.
namespace QueryWindowParts {

// The longest span of sending dates one query may cover, in days.
inline constexpr int kMaxSpanDays = 32;

// Panel1: the criteria strip, 103 high, across the top of the window.
QFrame *criteriaPanel(QWidget *window);

// A group box with two labelled date-time boxes, started at today's bounds on the workstation
// clock (" 00:00:00" and " 23:59:59").
QGroupBox *dateGroup(QWidget *parent, const QString &caption, const QString &startCaption,
                     const QString &endCaption, DBDateTimeEdit *&start, DBDateTimeEdit *&end, QLabel *&startLabel,
                     QLabel *&endLabel);
void startAtToday(DBDateTimeEdit *start, DBDateTimeEdit *end);

// An unbound, editable site box over a site list: key and list field SITE_NAME, index field
// site_code, the drop-down showing SITE_CODE "网点编号" and SITE_NAME "网点名称".
DBLookupComboBox *siteBox(QWidget *parent, const char *name, DataSource *list);

// Button1 "查询": hidden; the host's query command clicks it.
QPushButton *hiddenQueryButton(QWidget *parent);

// The criteria as the clerk set them: by waybill numbers when the list's check box is ticked
// (the list shows why an empty or too long list cannot be queried), else by sending dates,
// checked against the 32-day limit with the messages shown. Empty when a check refused.
std::optional<QueryMode> readQueryMode(TInputList *list, DBDateTimeEdit *start, DBDateTimeEdit *end);

// Runs the text: the dataset is closed, given the text and opened again.
void reopen(ClientDataSet *cds, const QString &sql);

} // namespace QueryWindowParts

} // namespace kv
