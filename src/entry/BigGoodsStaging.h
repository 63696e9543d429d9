#pragma once

#include <QString>
#include <optional>

namespace kv {

class DataSet;
class StagingDatabase;

// The big-goods staging table of the site entry window, as created and upgraded on opening.
namespace BigGoodsStaging {

extern const char *const kCreateStatement;

// The staging file beside the program: <folder>/LocalData/LocalData.mdb.
QString stagingFilePath(const QString &folder);

// Creates the table when it is missing and brings an older one up to date: the newer columns
// are added and a 200-character BILL_CODE_SUB becomes a memo column that keeps its numbers.
// A table that exists is never dropped, so nothing staged is lost on opening; any error of the
// store (a damaged or locked file) is raised as it is and leaves the file as it was.
void prepareSiteTable(StagingDatabase &db);

// The clerk's Delete on the staged records, in two steps around the window's question: a new
// record not yet staged is dropped (nothing to ask about); the number of the staged record
// that is current then, if any, is what the clerk is asked about.
std::optional<QString> stagedRecordToDelete(DataSet &staged);
// Deletes the current staged record from the store (it will not be uploaded), with any unsaved
// correction of it. Throws when the store refuses.
void deleteStagedRecord(DataSet &staged);

} // namespace BigGoodsStaging
} // namespace kv
