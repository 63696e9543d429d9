/*
 * Shared behaviour of ServerConnection: it turns each change-log row into an insert, update or
 * delete whose "?" values point into the request's rows, and applies a whole change log inside one
 * ServerTransaction. DeltaStatements looks up the table's columns and key once, then at() rebuilds
 * a single reused statement for each row. applyDelta runs each statement. A statement that changed
 * no row, or that the server refused, is turned by rowConflict or refusalOfRow into a message
 * naming the record, and countRefusal then counts it and may stop and roll back the request.
 * Scripts run statement by statement, and values held by pointer are copied into a list for
 * execute().
 */
#include "server/ServerConnection.h"
#include "server/OracleDialect.h"
#include "server/ServerTransaction.h"

#include <QSet>
#include <optional>

#include "util/SqlText.h"

namespace kv {

ServerConnection::~ServerConnection() = default;

void ServerConnection::executeScript(const QString &sql)
{
    // Statements run in order, so a statement that throws leaves the rest of the script unrun.
    for (const QString &statement : splitSqlStatements(sql))
        execute(statement);
}

namespace {

// The value of a field of a row, or a null one past its end.
const QVariant &valueAt(const Row &row, int field)
{
    // The null is static so the returned reference outlives the call; a short row, such as the
    // empty original of an insert, reads as null instead of past its end.
    static const QVariant null;
    return field >= 0 && field < row.size() ? row.at(field) : null;
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    // Invalid and null both count as no value, so two missing values are equal and a missing value
    // never equals a present one.
    const bool an = !a.isValid() || a.isNull(), bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn;
    return a == b;
}

bool isText(FieldType type) { return type == FieldType::String || type == FieldType::Memo; }

// No value: null, or (for text) empty text, which Oracle keeps as null.
bool holdsNoValue(const QVariant &v, FieldType type)
{
    if (!v.isValid() || v.isNull())
        return true;
    // The value is read as a QString only after its type is checked. Example: "" in a Memo field
    // holds no value, while "" held by an Integer field does not count as empty.
    return isText(type) && v.typeId() == QMetaType::QString && static_cast<const QString *>(v.constData())->isEmpty();
}

// " and F = ?" for a value read from the server; a field read empty must still be empty
// (blank text reads as empty on an engine that stores it).
void appendStillAsRead(QString &where, ServerConnection::ValueRefs &params, const FieldDef &field,
                       const QVariant &read)
{
    // The address of `read` goes into params, so the value must live as long as the statement;
    // here it lives in the request's rows.
    if (!holdsNoValue(read, field.type)) {
        where += QStringLiteral(" and ") + field.name + QStringLiteral("=?");
        params.append(&read);
    } else if (isText(field.type)) {
        where += QStringLiteral(" and (%1 is null or trim(%1)='')").arg(field.name);
    } else {
        where += QStringLiteral(" and ") + field.name + QStringLiteral(" is null");
    }
}

} // namespace

ServerConnection::DeltaStatements::DeltaStatements(ServerConnection &server, const ApplyRequest &request)
    : m_request(request)
{
    // An empty request asks the server nothing, not even whether the table exists.
    if (request.rows.isEmpty())
        return;

    // Only fields that are columns of the table are written (a select may carry joined or
    // computed columns beside them).
    QSet<QString> columns;
    // Both sides are lowered, so field and column names match regardless of case; an empty column
    // list is taken to mean the table is missing.
    for (const QString &c : server.tableColumns(request.table))
        columns.insert(c.toLower());
    if (columns.isEmpty())
        throw ServerError(ServerError::Kind::Failed,
                          QStringLiteral("Table or view does not exist: %1").arg(request.table));
    for (int i = 0; i < request.fields.size(); ++i)
        if (columns.contains(request.fields[i].name.toLower()))
            m_writable.append(i);

    // The key is looked up only when some row is an update or delete, so an all-insert request
    // also works on a table without a primary key.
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
    // Example: key fields ID and SITE give " where ID=? and SITE=?"; at() appends the key values
    // in this same order.
    for (int f : std::as_const(m_keyFields))
        m_keyWhere += (m_keyWhere.isEmpty() ? QStringLiteral(" where ") : QStringLiteral(" and ")) +
                      request.fields[f].name + QStringLiteral("=?");
    for (const QString &name : request.checkFields) {
        const int f = indexOfField(request.fields, name);
        // A check field is skipped when it is unknown, is not a column, is a key field (already in
        // the condition) or has been listed before.
        if (f >= 0 && m_writable.contains(f) && !m_keyFields.contains(f) && !m_checkFields.contains(f))
            m_checkFields.append(f);
    }
    m_columnsNow.resize(m_writable.size());
    m_statement.params.reserve(m_writable.size() + m_keyFields.size());
}

const ServerConnection::DeltaValues &ServerConnection::DeltaStatements::at(int i)
{
    const DeltaRow &r = m_request.rows.at(i);
    const FieldDefs &fields = m_request.fields;
    DeltaValues &st = m_statement;
    // The statement's arrays are reused across rows, so their memory is not reallocated for every
    // row.
    st.params.clear(); // keeps its room for the next row
    st.mustChangeARow = r.kind != UpdateKind::Insert;
    st.whereAt = -1;
    st.whereParamsAt = 0;
    if (r.kind == UpdateKind::Insert) {
        // Inserts of rows that fill the same columns share one statement text: it is built
        // again only when the set of columns changes. The columns are read through plain
        // pointers: this runs for every value of every inserted row.
        const int n = int(m_writable.size());
        const int *writable = m_writable.constData();
        bool *now = m_columnsNow.data();
        // Before the first insert m_insertSql is empty, so sameColumns starts false and `before`
        // is never read, because && short-circuits.
        bool sameColumns = !m_insertSql.isEmpty();
        const bool *before = sameColumns ? m_insertColumns.constData() : nullptr;
        for (int c = 0; c < n; ++c) {
            const QVariant &v = valueAt(r.current, writable[c]);
            now[c] = insertWrites(v);
            if (now[c])
                st.params.append(&v);
            sameColumns = sameColumns && before[c] == now[c];
        }
        // Example: with writable fields A, B and C, a row whose B is null makes "insert into T
        // (A,C) values (?,?)"; a next row with all three set differs at B and rebuilds the text; a
        // third row like the second reuses it.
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
        QVarLengthArray<int, 16> changed;
        for (int f : std::as_const(m_writable)) {
            // Only changed columns are set; a row whose values all match leaves `sets` empty and
            // becomes an empty statement.
            if (sameValue(valueAt(r.current, f), valueAt(r.original, f)))
                continue;
            if (!sets.isEmpty())
                sets += QLatin1Char(',');
            sets += fields[f].name + QStringLiteral("=?");
            st.params.append(&valueAt(r.current, f));
            // Key and check fields are left out here because the loops below already add their
            // conditions, which would otherwise appear twice.
            if (!m_keyFields.contains(f) && !m_checkFields.contains(f))
                changed.append(f);
        }
        if (!sets.isEmpty()) {
            // The values before this index belong to the set clause; rowConflict takes only the
            // ones from here on to rerun the condition.
            st.whereParamsAt = int(st.params.size());
            QString where = m_keyWhere;
            for (int f : std::as_const(m_keyFields))
                st.params.append(&valueAt(r.original, f));
            for (int f : changed)
                appendStillAsRead(where, st.params, fields[f], valueAt(r.original, f));
            for (int f : std::as_const(m_checkFields))
                appendStillAsRead(where, st.params, fields[f], valueAt(r.original, f));
            st.sql = QStringLiteral("update %1 set %2").arg(m_request.table, sets);
            // whereAt points at the " where " that m_keyWhere begins with; m_keyWhere is never
            // empty here, because the constructor throws when an update or delete finds no key.
            st.whereAt = int(st.sql.size());
            st.sql += where;
        } else {
            st.sql.clear(); // nothing changed, nothing to send
        }
    } else {
        st.whereParamsAt = 0;
        QString where = m_keyWhere;
        for (int f : std::as_const(m_keyFields))
            st.params.append(&valueAt(r.original, f));
        for (int f : std::as_const(m_checkFields))
            appendStillAsRead(where, st.params, fields[f], valueAt(r.original, f));
        st.sql = QStringLiteral("delete from %1").arg(m_request.table);
        st.whereAt = int(st.sql.size());
        st.sql += where;
    }
    return st;
}

QVector<ServerConnection::DeltaStatement> ServerConnection::deltaStatements(const ApplyRequest &request)
{
    // Each row's statement is copied out, because the next at() overwrites the reused one.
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

bool ServerConnection::commitLanded(const QString &)
{
    // This engine writes no commit marks, so it can never answer and always throws Failed.
    throw ServerError(ServerError::Kind::Failed, QStringLiteral("这个服务器无法确认以前的提交是否成功"));
}

ServerError ServerConnection::rowNotFound()
{
    return ServerError(ServerError::Kind::Refused,
                       QStringLiteral("记录已被其他用户修改或删除，请重新查询后再保存！"));
}

namespace {

// The record of a change-log row as the clerk knows it: "单号 X 的记录" for a waybill, otherwise
// its key's values; empty when the request names no key field of the table.
QString recordName(const QStringList &keyNames, const ApplyRequest &request, int row, QStringList *conditions = nullptr)
{
    const DeltaRow &r = request.rows.at(row);
    // An insert has no original values, so it is named by its current ones.
    const Row &values = r.kind == UpdateKind::Insert ? r.current : r.original;
    QStringList texts;
    for (const QString &k : keyNames) {
        const int f = indexOfField(request.fields, k);
        // If any key field is missing from the dataset, the name is empty and callers fall back to
        // a generic text.
        if (f < 0)
            return QString();
        const QString value = valueAt(values, f).toString();
        texts << value;
        if (conditions)
            *conditions << request.fields[f].name + QStringLiteral("=") + sqlQuote(value);
    }
    if (texts.isEmpty())
        return QString();
    // Example: key BILL_CODE with value 123 gives the waybill form with 123; key (SITE, ID) with
    // values 5 and 9 gives the form listing "5，9".
    return keyNames.size() == 1 && keyNames.first().compare(QLatin1String("BILL_CODE"), Qt::CaseInsensitive) == 0
               ? QStringLiteral("单号 %1 的记录").arg(texts.first())
               : QStringLiteral("记录（%1）").arg(texts.join(QStringLiteral("，")));
}

QString deniedText(UpdateKind kind, const QString &record, const QString &reason)
{
    const QString what = kind == UpdateKind::Insert   ? QStringLiteral("写入")
                         : kind == UpdateKind::Modify ? QStringLiteral("修改")
                                                      : QStringLiteral("删除");
    return QStringLiteral("本登录无权%1%2。%3").arg(what, record, reason);
}

} // namespace

bool ServerConnection::rowHeldAsRead(const QString &, const ValueRefs &)
{
    // Because this returns false, rowConflict never reports a denial on this engine.
    return false;
}

ServerError ServerConnection::rowConflict(const ApplyRequest &request, int row)
{
    QStringList keyNames;
    try {
        // If the key cannot be read, the plain refusal is returned instead of throwing while a
        // refusal is being handled.
        keyNames = primaryKey(request.table);
    } catch (const ServerError &) {
        return rowNotFound();
    }
    QStringList conditions;
    const QString record = recordName(keyNames, request, row, &conditions);
    if (record.isEmpty())
        return rowNotFound();
    // The lookup is by key alone: a row found there exists but no longer matches what was read (or
    // is held from this login); no row found means it was deleted.
    const bool stillThere = !open(QStringLiteral("select 1 as found from %1 where %2")
                                      .arg(request.table, conditions.join(QStringLiteral(" and "))))
                                 .rows.isEmpty();
    if (stillThere) {
        // Still as it was read: nobody changed it, the server kept it from this login.
        DeltaStatements statements(*this, request);
        const DeltaValues &st = statements.at(row);
        if (st.whereAt >= 0) {
            ValueRefs params;
            // Only the condition's values are taken; the set values come before whereParamsAt.
            for (int i = st.whereParamsAt; i < st.params.size(); ++i)
                params.append(st.params[i]);
            // Example: "update T set A=? where ID=? and B=?" becomes "select 1 as found from T
            // where ID=? and B=?", bound to the last two values.
            if (rowHeldAsRead(QStringLiteral("select 1 as found from %1%2").arg(request.table, st.sql.mid(st.whereAt)),
                              params))
                return ServerError(ServerError::Kind::Denied,
                                   deniedText(request.rows.at(row).kind, record,
                                              QStringLiteral("服务器上的权限不允许本登录改动这条记录（它不属于本登录可以改动的记录）。")));
        }
    }
    return ServerError(ServerError::Kind::Refused,
                       stillThere ? QStringLiteral("%1已被其他用户修改，请重新查询后再保存！").arg(record)
                                  : QStringLiteral("%1已被其他用户删除，请重新查询后再保存！").arg(record));
}

ServerError ServerConnection::refusalOfRow(const ApplyRequest &request, int row, const ServerError &error)
{
    // Refusals that are not denials pass through unchanged.
    if (!error.denied())
        return error;
    QStringList keyNames;
    try {
        // A failed key lookup leaves keyNames empty, so the record is named by its table instead.
        keyNames = primaryKey(request.table);
    } catch (const ServerError &) {
    }
    QString record = recordName(keyNames, request, row);
    if (record.isEmpty())
        record = QStringLiteral("表 %1 的这条记录").arg(request.table);
    return ServerError(ServerError::Kind::Denied, deniedText(request.rows.at(row).kind, record, error.message()));
}

ApplyOutcome ServerConnection::applyDelta(const ApplyRequest &request, int maxErrors,
                                          const RowRefusedFn &onRefused)
{
    ApplyOutcome out;
    DeltaStatements statements(*this, request);
    // With no rows, no transaction is opened.
    if (statements.size() == 0)
        return out;

    out.accepted.reserve(statements.size()); // most rows are taken: no regrowth on the way
    ServerTransaction tx(*this);
    for (int i = 0; i < statements.size(); ++i) {
        const DeltaValues &st = statements.at(i);
        // A modification that changes nothing is accepted without a call to the server.
        if (st.sql.isEmpty()) {
            out.accepted.append(i);
            continue;
        }
        std::optional<ServerError> refusal;
        try {
            const int affected = executeValues(st.sql, st.params);
            // Only updates and deletes must change a row; zero affected rows means the condition
            // matched nothing as read.
            if (st.mustChangeARow && affected == 0)
                refusal = rowConflict(request, i);
        } catch (const ServerError &e) {
            // Failures, such as a lost connection, leave applyDelta at once; only refusals are
            // handled per row.
            if (!e.refused())
                throw;
            refusal = refusalOfRow(request, i, e);
        }
        if (!refusal) {
            out.accepted.append(i);
            continue;
        }
        if (!countRefusal(out, i, *refusal, maxErrors, onRefused)) {
            // Rows accepted earlier in the loop are undone by this rollback, which is why
            // countRefusal has cleared them.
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
    // Without a handler, the apply goes on.
    const bool goOn = onRefused ? onRefused(row, refusal) : true;
    // Example: with maxErrors 2 the third refusal makes errorCount 3, which exceeds 2 and stops;
    // maxErrors 0 stops at the first; a negative value never stops by count.
    if (goOn && (maxErrors < 0 || out.errorCount <= maxErrors))
        return true;
    out.accepted.clear();
    out.rolledBack = true;
    return false;
}

} // namespace kv
