#include "services/ModifyLog.h"

#include <QUuid>

#include "data/ClientDataSet.h"
#include "module/HostContext.h"
#include "services/DateServices.h"
#include "server/ServerTransaction.h"
#include "ui/BusyCursor.h"

namespace kv {

namespace {

// Catches the first refusal the server reports during an apply while the dataset's own
// reconcile handler (if any) still sees every refused row. The handler is put back on leaving.
class RefusalCatcher {
public:
    explicit RefusalCatcher(ClientDataSet &ds) : m_ds(ds), m_previous(ds.onReconcileError)
    {
        m_ds.onReconcileError = [this](ClientDataSet &row, const ServerError &error, UpdateKind kind) {
            if (m_message.isEmpty())
                m_message = error.message();
            return m_previous ? m_previous(row, error, kind) : ReconcileAction::Skip;
        };
    }
    ~RefusalCatcher() { m_ds.onReconcileError = m_previous; }
    RefusalCatcher(const RefusalCatcher &) = delete;
    RefusalCatcher &operator=(const RefusalCatcher &) = delete;

    // Applies inside the open transaction; a refused row fails the whole save.
    void apply()
    {
        if (m_ds.applyUpdates(0, false) > 0) // merged by the caller once the commit succeeded
            throw ServerError(ServerError::Kind::Refused,
                              m_message.isEmpty() ? QStringLiteral("%1: 服务器拒绝了提交的数据").arg(m_ds.objectName())
                                                  : m_message);
    }

private:
    ClientDataSet &m_ds;
    decltype(ClientDataSet::onReconcileError) m_previous;
    QString m_message;
};

} // namespace

QString newModifyGuid() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

void ApplyWithModifyLog(ClientDataSet &dataSet, ClientDataSet &logDataSet, const QString &tableLabel,
                        const QString &keyField, const QStringList &fieldList)
{
    BusyCursor busy;
    // A record still being edited belongs to the changes being saved.
    dataSet.checkBrowseMode();
    // An earlier save of these changes whose answer was lost may have taken effect, log rows and
    // all: then there is nothing left to save or to log.
    if (dataSet.settleUnresolvedCommit())
        return;
    const std::unique_ptr<ClientDataSet> delta = dataSet.delta();
    logDataSet.close();

    ServerConnection *server = dataSet.remoteServer();
    QDateTime operationDate;
    QString modifier, modifierCode, modifySite;
    for (delta->first(); !delta->eof(); delta->next()) {
        if (delta->updateStatus() != UpdateStatus::Deleted)
            continue;
        if (!logDataSet.active()) {
            // The log rows must travel in the same transaction as the changes they describe.
            if (!logDataSet.remoteServer())
                logDataSet.setRemoteServer(server);
            else if (logDataSet.remoteServer() != server)
                throw Error(QStringLiteral("%1: 修改日志必须与数据使用同一个服务器连接").arg(logDataSet.objectName()));
            logDataSet.setCommandText(QStringLiteral("select * from tab_modify where 1=0"));
            logDataSet.open();
            operationDate = ServerNow();
            modifier = GlobalValue(QStringLiteral("employeeName"));
            modifierCode = GlobalValue(QStringLiteral("employeeCode"));
            modifySite = GlobalValue(QStringLiteral("site"));
        }
        // Everything read from the deleted record first: a field missing from it fails the
        // save before a log row is begun.
        const QString billCode = delta->fieldByName(keyField)->asString();
        QString identity;
        for (const QString &name : fieldList)
            identity += delta->fieldByName(name)->asString() + QLatin1Char('|');
        logDataSet.append();
        try {
            logDataSet.fieldByName(QStringLiteral("GUID"))->setAsString(newModifyGuid());
            logDataSet.fieldByName(QStringLiteral("BILL_CODE"))->setAsString(billCode);
            logDataSet.fieldByName(QStringLiteral("OPERATION_DATE"))->setAsDateTime(operationDate);
            logDataSet.fieldByName(QStringLiteral("OPERATION_TYPE"))->setAsString(QStringLiteral("删除"));
            logDataSet.fieldByName(QStringLiteral("MODIFIER"))->setAsString(modifier);
            logDataSet.fieldByName(QStringLiteral("MODIFIER_CODE"))->setAsString(modifierCode);
            logDataSet.fieldByName(QStringLiteral("MODIFY_SITE"))->setAsString(modifySite);
            logDataSet.fieldByName(QStringLiteral("MODIFY_TABLE_NAME"))->setAsString(tableLabel);
            logDataSet.fieldByName(QStringLiteral("DELETE_OR_UPDATE_ID"))->setAsString(identity);
            logDataSet.post();
        } catch (...) {
            logDataSet.cancel();
            throw;
        }
    }

    if (!logDataSet.active() || logDataSet.changeCount() == 0) {
        // Nothing to log: a plain apply in the connection's own transaction; refusals are the
        // dataset's reconcile handling.
        dataSet.applyUpdates(0);
        return;
    }

    if (!server)
        throw Error(QStringLiteral("%1: Missing data provider or data packet").arg(dataSet.objectName()));
    {
        // Both change logs stay whole until the commit: a refusal or a failed commit rolls the
        // server back and leaves the clerk's changes pending, so the save can be retried.
        ServerTransaction tx(*server);
        RefusalCatcher dataApply(dataSet);
        dataApply.apply();
        RefusalCatcher logApply(logDataSet);
        logApply.apply();
        try {
            tx.commit();
        } catch (const ServerError &e) {
            if (!e.unresolvedCommit().isEmpty())
                dataSet.noteUnresolvedCommit(e.unresolvedCommit());
            throw;
        }
    }
    dataSet.mergeChangeLog();
    logDataSet.mergeChangeLog();
}

} // namespace kv
