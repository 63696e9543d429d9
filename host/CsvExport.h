#pragma once

#include <QByteArray>
#include <QString>

class QTableView;

namespace kv {

// The grid as a spreadsheet sees it: the columns the user can see, in the order the user
// arranged them, one line per visible row, the header titles first. UTF-8 with a byte-order
// mark (so spreadsheet programs take the Chinese titles as UTF-8), fields quoted per RFC 4180
// (a field holding a comma, a quotation mark or a line break is enclosed in quotation marks,
// inner quotation marks doubled), lines ended with CR LF.
QByteArray tableViewToCsv(const QTableView &view);

// Writes tableViewToCsv(view) to the file; throws kv::Error when the file cannot be written.
void exportTableViewCsv(const QTableView &view, const QString &path);

// One CSV field, quoted when it has to be.
QString csvField(const QString &text);

} // namespace kv
