#pragma once

#include <QString>

class QWidget;

namespace kv {

// The criteria a work window's rows were asked for, in one line for the head of a printed list:
//   "寄件日期：2024-06-15 00:00:00 至 2024-06-15 23:59:59  寄件网点：上海浦东网点"
//   "按单号查询：共 3 个单号"
// read from the window's criteria controls as they stand: a ticked waybill-number list (then
// only the list counts, as in the queries), else every date-time box and site box that is bound
// to no dataset, named by its group box or the label beside it; empty boxes are left out.
// Windows without such controls (the entry windows edit their record in bound boxes) give "".
QString queryCriteriaText(const QWidget &window);

} // namespace kv
