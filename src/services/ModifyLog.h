#pragma once

#include <QString>
#include <QStringList>

namespace kv {

class ClientDataSet;

// Saves the pending changes of `dataSet` and, when some of them are deletions, writes one row
// into tab_modify through `logDataSet` for every deleted record (who, from which site, when,
// which waybill, and the values of `fieldList` joined as "v1|v2|…|"), all in one server
// transaction on the dataset's connection: either every change and every log row stays on the
// server, or none does, and the error is raised to the caller. Without deletions the changes are
// applied on their own, as a plain apply would. The busy cursor shows meanwhile.
void ApplyWithModifyLog(ClientDataSet &dataSet, ClientDataSet &logDataSet, const QString &tableLabel,
                        const QString &keyField, const QStringList &fieldList);

// A new log-row identifier: 32 upper-case hex digits in groups 8-4-4-4-12, in braces.
QString newModifyGuid();

} // namespace kv
