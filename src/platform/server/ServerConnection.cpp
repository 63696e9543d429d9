#include "server/ServerConnection.h"
#include "server/OracleDialect.h"
#include "server/ServerTransaction.h"

#include <QSet>
#include <optional>

namespace kv {

ServerConnection::~ServerConnection() = default;

void ServerConnection::executeScript(const QString &sql)
{
    for (const QString &statement : splitSqlStatements(sql))
        execute(statement);
}

namespace {

// The value of a field of a row, or a null one past its end.
const QVariant &valueAt(const Row &row, int field)
{
    static const QVariant null;
    return field >= 0 && field < row.size() ? row.at(field) : null;
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    const bool an = !a.isValid() || a.isNull(), bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn;
    return a == b;
}

} // namespace

ServerConnection::DeltaStatements::DeltaStatements(ServerConnection &server, const ApplyRequest &request)
    : m_request(request)
{
    if (request.rows.isEmpty())
        return;

    // Only fields that are columns of the table are written (a select may carry joined or
    // computed columns beside them).
    QSet<QString> columns;
    for (const QString &c : server.tableColumns(request.table))
        columns.insert(c.toLower());
    if (columns.isEmpty())
        throw ServerError(ServerError::Kind::Failed,
                          QStringLiteral("Table or view does not exist: %1").arg(request.table));
    for (int i = 0; i < request.fields.size(); ++i)
        if (columns.contains(request.fields[i].name.toLower()))
            m_writable.append(i);

    bool needKey = false;
    for (const DeltaRow &r : request.rows)
        needKey = needKey || r.kind != UpdateKind::Insert;
    if (needKey) {
        const QStringList keys = server.primaryKey(request.table);
        if (keys.isEmpty())
            throw ServerError(ServerError::Kind::Failed,
                              QStringLiteral("Unable to find record. No key specified: %1").arg(request.table));
        for (const QString &k : keys) {
            const int f = indexOfField(request.fields, k);
            if (f < 0)
                throw ServerError(ServerError::Kind::Failed,
                                  QStringLiteral("Key field %1 is not in the dataset").arg(k));
            m_keyFields.append(f);
        }
    }
    for (int f : std::as_const(m_keyFields))
        m_keyWhere += (m_keyWhere.isEmpty() ? QStringLiteral(" where ") : QStringLiteral(" and ")) +
                      request.fields[f].name + QStringLiteral("=?");
    m_columnsNow.resize(m_writable.size());
    m_statement.params.reserve(m_writable.size() + m_keyFields.size());
}

const ServerConnection::DeltaValues &ServerConnection::DeltaStatements::at(int i)
{
    const DeltaRow &r = m_request.rows.at(i);
    const FieldDefs &fields = m_request.fields;
    DeltaValues &st = m_statement;
    st.params.clear(); // keeps its room for the next row
    st.mustChangeARow = r.kind != UpdateKind::Insert;
    if (r.kind == UpdateKind::Insert) {
        // Inserts of rows that fill the same columns share one statement text: it is built
        // again only when the set of columns changes. The columns are read through plain
        // pointers: this runs for every value of every inserted row.
        const int n = int(m_writable.size());
        const int *writable = m_writable.constData();
        bool *now = m_columnsNow.data();
        bool sameColumns = !m_insertSql.isEmpty();
        const bool *before = sameColumns ? m_insertColumns.constData() : nullptr;
        for (int c = 0; c < n; ++c) {
            const QVariant &v = valueAt(r.current, writable[c]);
            now[c] = !v.isNull(); // an invalid value is null too; the column's default applies
            if (now[c])
                st.params.append(&v);
            sameColumns = sameColumns && before[c] == now[c];
        }
        if (!sameColumns) {
            QString names, marks;
            for (int c = 0; c < m_writable.size(); ++c) {
                if (!m_columnsNow[c])
                    continue;
                if (!names.isEmpty()) {
                    names += QLatin1Char(',');
                    marks += QLatin1Char(',');
                }
                names += fields[m_writable[c]].name;
                marks += QLatin1Char('?');
            }
            m_insertSql = QStringLiteral("insert into %1 (%2) values (%3)").arg(m_request.table, names, marks);
            m_insertColumns = m_columnsNow;
        }
        st.sql = m_insertSql;
    } else if (r.kind == UpdateKind::Modify) {
        QString sets;
        for (int f : std::as_const(m_writable)) {
            if (sameValue(valueAt(r.current, f), valueAt(r.original, f)))
                continue;
            if (!sets.isEmpty())
                sets += QLatin1Char(',');
            sets += fields[f].name + QStringLiteral("=?");
            st.params.append(&valueAt(r.current, f));
        }
        if (!sets.isEmpty()) {
            st.sql = QStringLiteral("update %1 set %2%3").arg(m_request.table, sets, m_keyWhere);
            for (int f : std::as_const(m_keyFields))
                st.params.append(&valueAt(r.original, f));
        } else {
            st.sql.clear(); // nothing changed, nothing to send
        }
    } else {
        st.sql = QStringLiteral("delete from %1%2").arg(m_request.table, m_keyWhere);
        for (int f : std::as_const(m_keyFields))
            st.params.append(&valueAt(r.original, f));
    }
    return st;
}

QVector<ServerConnection::DeltaStatement> ServerConnection::deltaStatements(const ApplyRequest &request)
{
    DeltaStatements statements(*this, request);
    QVector<DeltaStatement> out;
    out.reserve(statements.size());
    for (int i = 0; i < statements.size(); ++i) {
        const DeltaValues &st = statements.at(i);
        DeltaStatement copy{st.sql, {}, st.mustChangeARow};
        copy.params.reserve(st.params.size());
        for (const QVariant *v : st.params)
            copy.params.append(*v);
        out.append(std::move(copy));
    }
    return out;
}

int ServerConnection::executeValues(const QString &sql, const ValueRefs &params)
{
    QVariantList values;
    values.reserve(params.size());
    for (const QVariant *v : params)
        values.append(*v);
    return execute(sql, values);
}

ServerError ServerConnection::rowNotFound()
{
    return ServerError(ServerError::Kind::Refused,
                       QStringLiteral("记录已被其他用户修改或删除，请重新查询后再保存！"));
}

ApplyOutcome ServerConnection::applyDelta(const ApplyRequest &request, int maxErrors,
                                          const RowRefusedFn &onRefused)
{
    ApplyOutcome out;
    DeltaStatements statements(*this, request);
    if (statements.size() == 0)
        return out;

    out.accepted.reserve(statements.size()); // most rows are taken: no regrowth on the way
    ServerTransaction tx(*this);
    for (int i = 0; i < statements.size(); ++i) {
        const DeltaValues &st = statements.at(i);
        if (st.sql.isEmpty()) {
            out.accepted.append(i);
            continue;
        }
        std::optional<ServerError> refusal;
        try {
            const int affected = executeValues(st.sql, st.params);
            if (st.mustChangeARow && affected == 0)
                refusal = rowNotFound();
        } catch (const ServerError &e) {
            if (!e.refused())
                throw;
            refusal = e;
        }
        if (!refusal) {
            out.accepted.append(i);
            continue;
        }
        if (!countRefusal(out, i, *refusal, maxErrors, onRefused)) {
            tx.rollback();
            return out;
        }
    }
    tx.commit();
    return out;
}

bool ServerConnection::countRefusal(ApplyOutcome &out, int row, const ServerError &refusal,
                                    int maxErrors, const RowRefusedFn &onRefused)
{
    ++out.errorCount;
    const bool goOn = onRefused ? onRefused(row, refusal) : true;
    if (goOn && (maxErrors < 0 || out.errorCount <= maxErrors))
        return true;
    out.accepted.clear();
    out.rolledBack = true;
    return false;
}

} // namespace kv
