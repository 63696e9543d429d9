#pragma once

#include <QString>
#include <functional>

class QObject;

namespace kv {

class DataSet;

// The questions the entry windows ask before they change what is staged; the staging code
// itself asks nothing.

// The clerk's Delete in the grid: a new record is dropped; a staged one is deleted once the clerk
// confirmed it (errors are shown). Returns whether a staged record was deleted.
bool deleteStagedRecordAsked(DataSet &staged, const QString &caption);

// A staged record whose number the clerk changed (renumberedStagedRecord) is never saved under
// the new number: the clerk is asked whether the new number is a parcel of its own. Yes: the
// staged record stays as it was stored and what was typed becomes a new record, which `moved`
// then saves as the window saves a typed record. No: the record stays in edit to be put right.
// Either way the post that found it is cancelled silently (this throws Abort); the new record
// is made after the event being handled, with `context` (the window) still there.
[[noreturn]] void refuseRenumbering(DataSet &staged, const QString &wasNumber, const QString &caption,
                                    QObject *context, std::function<void()> moved);

} // namespace kv
