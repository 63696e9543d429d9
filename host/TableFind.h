#pragma once

#include <QModelIndex>
#include <QString>

class QTableView;

namespace kv {

// The next cell after the view's current one (reading order over the visible columns in
// display order, skipping hidden rows, wrapping at the end) whose shown text contains `text`,
// ignoring case. Invalid when no cell holds it or the text is empty.
QModelIndex findNextCell(const QTableView &view, const QString &text);

} // namespace kv
