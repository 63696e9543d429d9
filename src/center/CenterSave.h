#pragma once

#include <QString>
#include <QStringList>

namespace kv {

class ClientDataSet;

// The save of the center edit and batch accounting windows: the changes of `query` go to the
// server through ApplyWithModifyLog (one tab_modify row per deleted record, written through
// `log`, in the same transaction), with the messages the clerk sees. A record still being
// edited is posted first, and a refusal of that post stops the save. "Saved" is shown only when
// nothing is left pending; a failed save leaves the change log as it was and shows
// "详细：" with the reason. Returns whether everything was saved.
bool saveCenterChanges(ClientDataSet &query, ClientDataSet &log, const QString &caption);

// What a center save must still find on the server, besides the key and the fields it changes,
// for a record to be written or deleted: the fields its fees were priced from (both sites,
// weight, pieces, type), the fees, the posting mark, and what the modification log records of a
// deleted record. Another workstation's save in between refuses the whole save instead of being
// overwritten.
QStringList centerSaveCheckFields();

} // namespace kv
