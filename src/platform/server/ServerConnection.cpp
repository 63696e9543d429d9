#include "server/ServerConnection.h"
#include "server/OracleDialect.h"
#include "server/ServerTransaction.h"

#include <QSet>

namespace kv {

ServerConnection::~ServerConnection() = default;

void ServerConnection::executeScript(const QString &sql)
{
    for (const QString &statement : splitSqlStatements(sql))
        execute(statement);
}

namespace {

bool sameValue(const QVariant &a, const QVariant &b)
{
    const bool an = !a.isValid() || a.isNull(), bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn;
    return a == b;
}

} // namespace

ApplyOutcome ServerConnection::applyDelta(const ApplyRequest &request, int maxErrors,
                                          const RowRefusedFn &onRefused)
{
    ApplyOutcome out;
    if (request.rows.isEmpty())
        return out;

    // Only fields that are columns of the table are written (a select may carry joined or
    // computed columns beside them).
    QSet<QString> columns;
    for (const QString &c : tableColumns(request.table))
        columns.insert(c.toLower());
    if (columns.isEmpty())
        throw ServerError(ServerError::Kind::Failed,
                          QStringLiteral("Table or view does not exist: %1").arg(request.table));
    QVector<int> writable;
    for (int i = 0; i < request.fields.size(); ++i)
        if (columns.contains(request.fields[i].name.toLower()))
            writable.append(i);

    QVector<int> keyFields;
    bool needKey = false;
    for (const DeltaRow &r : request.rows)
        needKey = needKey || r.kind != UpdateKind::Insert;
    if (needKey) {
        const QStringList keys = primaryKey(request.table);
        if (keys.isEmpty())
            throw ServerError(ServerError::Kind::Failed,
                              QStringLiteral("Unable to find record. No key specified: %1").arg(request.table));
        for (const QString &k : keys) {
            const int f = indexOfField(request.fields, k);
            if (f < 0)
                throw ServerError(ServerError::Kind::Failed,
                                  QStringLiteral("Key field %1 is not in the dataset").arg(k));
            keyFields.append(f);
        }
    }
    QString keyWhere;
    for (int f : keyFields)
        keyWhere += (keyWhere.isEmpty() ? QStringLiteral(" where ") : QStringLiteral(" and ")) +
                    request.fields[f].name + QStringLiteral("=?");

    ServerTransaction tx(*this);

    {
        QString sql;
        QVariantList params;
        for (int i = 0; i < request.rows.size(); ++i) {
            const DeltaRow &r = request.rows[i];
            sql.clear();
            params.clear();
            if (r.kind == UpdateKind::Insert) {
                QString names, marks;
                for (int f : writable) {
                    const QVariant &v = r.current.value(f);
                    if (!v.isValid() || v.isNull())
                        continue; // the column's default applies
                    if (!names.isEmpty()) {
                        names += QLatin1Char(',');
                        marks += QLatin1Char(',');
                    }
                    names += request.fields[f].name;
                    marks += QLatin1Char('?');
                    params.append(v);
                }
                sql = QStringLiteral("insert into %1 (%2) values (%3)").arg(request.table, names, marks);
            } else if (r.kind == UpdateKind::Modify) {
                QString sets;
                for (int f : writable) {
                    if (sameValue(r.current.value(f), r.original.value(f)))
                        continue;
                    if (!sets.isEmpty())
                        sets += QLatin1Char(',');
                    sets += request.fields[f].name + QStringLiteral("=?");
                    params.append(r.current.value(f));
                }
                if (sets.isEmpty()) {
                    out.accepted.append(i);
                    continue;
                }
                sql = QStringLiteral("update %1 set %2%3").arg(request.table, sets, keyWhere);
                for (int f : keyFields)
                    params.append(r.original.value(f));
            } else {
                sql = QStringLiteral("delete from %1%2").arg(request.table, keyWhere);
                for (int f : keyFields)
                    params.append(r.original.value(f));
            }

            bool refused = false;
            ServerError refusal(ServerError::Kind::Refused, QString());
            try {
                const int affected = execute(sql, params);
                if (r.kind != UpdateKind::Insert && affected == 0) {
                    refused = true;
                    refusal = ServerError(ServerError::Kind::Refused,
                                          QStringLiteral("Record not found or changed by another user"));
                }
            } catch (const ServerError &e) {
                if (!e.refused())
                    throw;
                refused = true;
                refusal = e;
            }
            if (!refused) {
                out.accepted.append(i);
                continue;
            }
            ++out.errorCount;
            const bool goOn = onRefused ? onRefused(i, refusal) : true;
            if (!goOn || (maxErrors >= 0 && out.errorCount > maxErrors)) {
                tx.rollback();
                out.accepted.clear();
                out.rolledBack = true;
                return out;
            }
        }
        tx.commit();
    }
    return out;
}

} // namespace kv
