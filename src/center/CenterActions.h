#pragma once

#include <QString>
#include <functional>

namespace kv {

class ClientDataSet;

// Runs a window action from a button or the host's command: a silent abort (a refusal already
// shown) ends it quietly, any other error goes to the standard error display, so no error
// leaves the handler.
void runCenterAction(const std::function<void()> &action);

// Before a new query replaces rows with unsaved changes: asks whether they may be dropped.
// True when there is nothing pending or the clerk agrees.
bool mayDropChanges(ClientDataSet &query, const QString &caption);

} // namespace kv
