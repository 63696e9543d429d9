#pragma once

#include <QString>
#include <QVector>

namespace kv {

class StagingDatabase;

// The big-goods staging table as the center entry window creates and upgrades it. It is the
// same file and table as the site entry window's: the two windows only differ in how they
// bring an older or missing table up to date, never in what they store.
namespace CenterEntryStaging {

// The center's create statement (fewer columns than the site window's; the migrations add the
// rest, and BILL_CODE_SUB belongs to the site window alone).
extern const char *const kCreateStatement;

struct Migration {
    const char *column;
    const char *statement; // as the older workstations sent it
};
// The center's migration list, in the order it runs.
const QVector<Migration> &migrations();

// The statement that actually runs for a migration: a column declared "not null" without a
// default cannot be added to a table that already holds rows (and the store refuses it), so it
// is added as a nullable column. Everything else is sent as written.
QString runnableStatement(const QString &statement);

// Creates the table when it is missing, then adds every listed column it lacks (names matched
// without regard to case), all in one transaction: a failing step leaves the file as it was
// and its error is raised. A table made by the site window already holds every listed column
// and is left untouched; BILL_CODE_SUB is never added, dropped or re-typed.
void prepareCenterTable(StagingDatabase &db);

// A number that changes whenever another connection (the other entry window, another program)
// has committed a change to the store since this connection last asked: the rows a window has
// read are still the store's rows while it stays the same.
qint64 otherWritersStamp(StagingDatabase &db);

} // namespace CenterEntryStaging
} // namespace kv
