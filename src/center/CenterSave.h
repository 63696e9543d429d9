#pragma once

#include <QString>

namespace kv {

class ClientDataSet;

// The save of the center edit and batch accounting windows: the changes of `query` go to the
// server through ApplyWithModifyLog (one tab_modify row per deleted record, written through
// `log`, in the same transaction), with the messages the clerk sees. A record still being
// edited is posted first, and a refusal of that post stops the save. "Saved" is shown only when
// nothing is left pending; a failed save leaves the change log as it was and shows
// "详细：" with the reason. Returns whether everything was saved.
bool saveCenterChanges(ClientDataSet &query, ClientDataSet &log, const QString &caption);

} // namespace kv
