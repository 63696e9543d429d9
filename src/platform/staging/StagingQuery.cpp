/*
 * Implements the staging-file dataset. doOpen runs the select text, prefixed with rowid when
 * analyseSelect finds a plain single-table select. It classifies each column's declared type and
 * converts stored values into the field type's form through fromStorage. doInsert, doUpdate and
 * doDelete write rows back by rowid through prepared Statements, binding values converted by
 * toStorage. State set at open drives every later write: m_origin gives each field's source column
 * (empty for computed ones), plus m_types and m_rowIds per storage slot. doClose, setSql and
 * setDatabase clear that state, and m_table is set only at the end of a successful open.
 */
#include "staging/StagingQuery.h"

#include <QRegularExpression>
#include <algorithm>
#include <memory>

#include "staging/StagingSql.h"
#include "util/DateText.h"
#include "util/Error.h"

namespace kv {

using Statement = StagingDatabase::Statement;

namespace {

// The stored value in the form the field type holds (see FieldDef.h). A value that the file
// holds in a form the column's type cannot take (text in a number column, say, written by
// another program) reads as null rather than making the whole table unreadable.
QVariant fromStorage(const QVariant &raw, FieldType type)
{
    // An invalid value, which is how Statement::value returns a null, stays null for every field
    // type.
    if (!raw.isValid())
        return {};
    const bool isText = raw.typeId() == QMetaType::QString;
    const bool isBytes = raw.typeId() == QMetaType::QByteArray;
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
        if (isBytes)
            return QString::fromUtf8(raw.toByteArray());
        // A real in a text column becomes text with up to 15 significant digits, so 2.5 reads as
        // "2.5".
        if (raw.typeId() == QMetaType::Double)
            return QString::number(raw.toDouble(), 'g', 15);
        return raw.toString();
    case FieldType::Integer: {
        // Integers pass through, and a real is rounded to the nearest whole number, so 3.6 reads
        // as 4. Text is parsed after trimming: " 12 " gives 12, while "12a" gives null.
        if (!isText && !isBytes)
            return raw.typeId() == QMetaType::Double ? qlonglong(qRound64(raw.toDouble())) : raw.toLongLong();
        bool ok = false;
        const qlonglong v = raw.toString().trimmed().toLongLong(&ok);
        return ok ? QVariant(v) : QVariant();
    }
    case FieldType::Float:
    case FieldType::Decimal: {
        // Numbers convert to double. Text is parsed after trimming, and text that does not parse
        // reads as null.
        if (!isText && !isBytes)
            return raw.toDouble();
        bool ok = false;
        const double v = raw.toString().trimmed().toDouble(&ok);
        return ok ? QVariant(v) : QVariant();
    }
    case FieldType::DateTime: {
        // Only text can hold a date, so a number or blob in a date column reads as null. The text
        // is parsed with parseDateTime, the counterpart of the formatDateTime used by toStorage.
        if (!isText)
            return {};
        const QDateTime dt = parseDateTime(raw.toString());
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case FieldType::Boolean:
        // The trimmed text "0" or "false" (in any case) is false and blank text is null. Any other
        // text, "no" included, is true.
        if (isText) {
            const QString t = raw.toString().trimmed().toLower();
            if (t.isEmpty())
                return {};
            return t != QLatin1String("0") && t != QLatin1String("false");
        }
        return raw.toLongLong() != 0;
    }
    // Reached only for a type value that the switch above does not list; the raw value is kept
    // unchanged.
    return raw;
}

// The value in the form bound to the file for a field of this type.
QVariant toStorage(const QVariant &value, FieldType type)
{
    // Null or invalid input becomes an invalid QVariant, which binds as SQL null, so a cleared
    // field clears its column.
    if (!value.isValid() || value.isNull())
        return {};
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
        // Text stays text, even "123456": the columns have text affinity and the value is
        // bound as text, so a waybill number never turns into a number.
        return value.typeId() == QMetaType::QString ? value : normaliseValue(value, type);
    // Non-text types go through normaliseValue into the field's form and then into a storage
    // class: qlonglong for integers, double for float and decimal, 0 or 1 for booleans.
    case FieldType::Integer:
        return normaliseValue(value, type).toLongLong();
    case FieldType::Float:
    case FieldType::Decimal:
        return normaliseValue(value, type).toDouble();
    case FieldType::DateTime: {
        const QVariant dt = normaliseValue(value, type);
        // Dates are stored as workstation-format text. A value that normaliseValue cannot turn
        // into a date binds as null.
        return dt.isValid() ? QVariant(formatDateTime(dt.toDateTime())) : QVariant();
    }
    case FieldType::Boolean:
        return normaliseValue(value, type).toBool() ? 1 : 0;
    }
    return value;
}

// Expression columns have no declared type, so their type is guessed from a value. Integers and
// reals keep their kind, and text, blobs and anything else map to String.
FieldType typeOfValue(const QVariant &raw)
{
    switch (raw.typeId()) {
    case QMetaType::LongLong:
        return FieldType::Integer;
    case QMetaType::Double:
        return FieldType::Float;
    default:
        return FieldType::String;
    }
}

} // namespace

StagingQuery::StagingQuery(StagingDatabase *database, QObject *parent)
    : DataSet(parent), m_db(database)
{
}

StagingQuery::~StagingQuery() = default;

void StagingQuery::setDatabase(StagingDatabase *database)
{
    // Closing first drops the rowids and column map that belong to the old database.
    close();
    m_db = database;
}

void StagingQuery::setSql(const QString &text)
{
    // The old text's rowids and column origins no longer fit, so the dataset closes before the
    // text changes.
    close();
    m_sql = text;
}

int StagingQuery::execSql(const QString &text)
{
    // The dataset stays closed after the statement runs. Because the text becomes m_sql, a later
    // open would run this same statement.
    close();
    m_sql = text;
    return db().execute(text);
}

StagingDatabase &StagingQuery::db() const
{
    // m_db is a QPointer, so a deleted database reads as null here and raises the same kv::Error
    // as a closed one.
    if (!m_db || !m_db->isOpen())
        throw Error(QStringLiteral("本地数据库未连接"));
    return *m_db;
}

// ------------------------------------------------------------------ reading

void StagingQuery::doOpen(FieldDefs &defs, QVector<Row> &rows)
{
    StagingDatabase &d = db();
    if (m_sql.trimmed().isEmpty())
        throw Error(QStringLiteral("查询语句为空"));
    // Per-open state is cleared up front, so an open that throws part way leaves nothing from the
    // earlier open.
    m_table.clear();
    m_origin.clear();
    m_types.clear();
    m_rowIds.clear();
    m_sort.clear();

    // A plain select over one table also fetches each row's rowid, the key its writes use.
    const staging::SelectShape shape = staging::analyseSelect(m_sql);
    // For example, "SELECT A, B FROM T WHERE X=1" becomes "SELECT rowid, A, B FROM T WHERE X=1".
    // shape.afterSelect is the offset just past the SELECT keyword. first becomes 1 only when the
    // prefixed text prepared without error, and otherwise the plain text is prepared with first at
    // 0.
    std::unique_ptr<Statement> q;
    int first = 0;
    if (shape.singleTable) {
        try {
            q = std::make_unique<Statement>(d, QStringLiteral("SELECT rowid, ") + m_sql.mid(shape.afterSelect));
            first = 1;
        } catch (const Error &) {
            q.reset(); // a view or a table without rowids: read-only
        }
    }
    if (!q)
        q = std::make_unique<Statement>(d, m_sql);
    // The check needs at least one column beyond the rowid. A statement that returns no columns is
    // not a select and raises with the text quoted.
    if (q->columnCount() <= first)
        throw Error(QStringLiteral("语句没有返回记录集：%1").arg(m_sql.simplified()));

    const int n = q->columnCount() - first;
    QVector<bool> known(n);
    QVector<StagingColumn> tableColumns;
    if (first == 1)
        tableColumns = d.columns(shape.table);
    defs.resize(n);
    m_origin.resize(n);
    m_types.resize(n);
    for (int f = 0; f < n; ++f) {
        const int c = f + first;
        FieldDef &def = defs[f];
        def.name = q->columnName(c);
        const staging::TypeInfo info = staging::classifyType(q->columnDeclaredType(c));
        known[f] = info.known;
        def.type = info.type;
        def.size = info.size;
        // Only result columns that come from the analysed table get an origin. Expression columns,
        // and every column when first is 0, keep an empty origin and so stay read-only. A field is
        // required when its column is NOT NULL with no DEFAULT.
        if (first == 1 && q->columnTable(c).compare(shape.table, Qt::CaseInsensitive) == 0) {
            m_origin[f] = q->columnOrigin(c);
            for (const StagingColumn &col : tableColumns)
                if (col.name.compare(m_origin[f], Qt::CaseInsensitive) == 0)
                    def.required = col.notNull && !col.hasDefault;
        }
    }

    // Rows are first kept raw, because an expression column's type is known only after its values
    // are seen; conversion happens in a second pass.
    QVector<Row> raw;
    while (q->step()) {
        Row r(n);
        for (int f = 0; f < n; ++f)
            r[f] = q->value(f + first);
        // m_rowIds runs parallel to the rows, so slot k holds the rowid of the k-th row read.
        if (first == 1)
            m_rowIds.push_back(q->value(0).toLongLong());
        raw.push_back(std::move(r));
    }
    // Expression columns have no declared type: take it from the values.
    for (int f = 0; f < n; ++f) {
        // An expression column whose values are all null keeps the type that classifyType gave for
        // its empty declared type.
        if (known[f])
            continue;
        for (const Row &r : raw) {
            if (r[f].isValid()) {
                defs[f].type = typeOfValue(r[f]);
                break;
            }
        }
    }
    // m_types is fixed here, and bindField and fromStorage use it for every later read and write
    // of this open.
    for (int f = 0; f < n; ++f)
        m_types[f] = defs[f].type;
    rows.reserve(raw.size());
    for (Row &r : raw) {
        for (int f = 0; f < n; ++f)
            r[f] = fromStorage(r[f], m_types[f]);
        rows.push_back(std::move(r));
    }
    // m_table is set last, so any throw above leaves the dataset read-only and editable() false.
    if (first == 1)
        m_table = shape.table;
}

void StagingQuery::doClose()
{
    m_table.clear();
    m_origin.clear();
    m_types.clear();
    m_rowIds.clear();
    m_sort.clear();
}

// ------------------------------------------------------------------ writing

void StagingQuery::checkEditable() const
{
    // db() is called only for its check: it raises when the database is missing or closed.
    db();
    if (m_table.isEmpty())
        throw Error(QStringLiteral("只有单表查询的记录才能修改，此查询不能保存：%1").arg(m_sql.simplified()));
}

qint64 StagingQuery::rowIdOf(int slot) const
{
    // A slot beyond the list, or one padded with -1 by setRowId, raises an error rather than
    // letting a write reach some other row.
    if (slot < 0 || slot >= m_rowIds.size() || m_rowIds[slot] < 0)
        throw Error(QStringLiteral("找不到记录在本地数据库中的位置"));
    return m_rowIds[slot];
}

void StagingQuery::setRowId(int slot, qint64 rowId)
{
    // Missing slots are padded with -1. For example, with 3 rowids, setRowId(5, 42) grows the list
    // to 6 and leaves slots 3 and 4 at -1.
    if (slot >= m_rowIds.size())
        m_rowIds.resize(slot + 1, -1);
    m_rowIds[slot] = rowId;
}

void StagingQuery::bindField(Statement &q, int index, int field, const QVariant &value) const
{
    q.bind(index, toStorage(value, m_types.at(field)));
}

void StagingQuery::doInsert(int slot, Row &values)
{
    checkEditable();
    StagingDatabase &d = db();
    QStringList columns, marks;
    QVector<int> fields;
    QStringList seen;
    // Fields with an invalid value are left out, so the column default applies. When two fields
    // come from the same column, only the first one writes. Placeholders follow the written
    // fields: fields 0 and 2 with values give "(A, C) VALUES (?1, ?2)".
    for (int f = 0; f < values.size() && f < m_origin.size(); ++f) {
        if (!values[f].isValid())
            continue; // the column's default applies
        // A computed field that has a value raises an error before anything is written.
        if (m_origin[f].isEmpty())
            throw Error(QStringLiteral("字段 %1 是计算字段，不能保存").arg(fieldDefs().at(f).name));
        if (seen.contains(m_origin[f], Qt::CaseInsensitive))
            continue;
        seen << m_origin[f];
        columns << staging::quoteName(m_origin[f]);
        marks << QStringLiteral("?%1").arg(fields.size() + 1);
        fields << f;
    }
    const QString table = staging::quoteName(m_table);
    {
        // With no columns to write, DEFAULT VALUES is used instead of an empty column list. The
        // Statement lives in its own scope, so it is finished before the rowid is read and the row
        // is read back.
        Statement q(d, columns.isEmpty()
                           ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                           : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(table, columns.join(QLatin1String(", ")), marks.join(QLatin1String(", "))));
        for (int i = 0; i < fields.size(); ++i)
            bindField(q, i + 1, fields[i], values[fields[i]]);
        q.step();
    }
    // The new rowid is read right after the insert, and it keys later updates and deletes of this
    // slot.
    const qint64 rowId = d.lastInsertRowId();
    setRowId(slot, rowId);

    // Show what the file holds: columns left empty may have taken their defaults.
    QStringList all;
    QVector<int> allFields;
    for (int f = 0; f < m_origin.size(); ++f) {
        if (!m_origin[f].isEmpty()) {
            all << staging::quoteName(m_origin[f]);
            allFields << f;
        }
    }
    // Without any table column there is nothing to read back.
    if (all.isEmpty())
        return;
    // The row is read back into values, a non-const reference, so the caller sees defaults the
    // file filled in. For example, an empty DEFAULT 0 column shows 0 instead of null.
    Statement back(d, QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?1").arg(all.join(QLatin1String(", ")), table));
    back.bind(1, rowId);
    if (back.step()) {
        for (int i = 0; i < allFields.size(); ++i)
            values[allFields[i]] = fromStorage(back.value(i), m_types[allFields[i]]);
    }
}

void StagingQuery::doUpdate(int slot, const Row &values, const FieldChanges &changes)
{
    checkEditable();
    // A record whose values were never replaced has nothing to compare and nothing to write.
    if (changes.empty())
        return;
    StagingDatabase &d = db();
    // The columns in the order of the fields, whatever order the edit wrote them in.
    std::vector<const FieldChange *> replaced;
    for (const FieldChange &c : changes)
        replaced.push_back(&c);
    std::sort(replaced.begin(), replaced.end(),
              [](const FieldChange *a, const FieldChange *b) { return a->field < b->field; });
    QStringList sets, seen;
    QVector<int> fields;
    for (const FieldChange *c : replaced) {
        const int f = c->field;
        // A field whose value equals its value before the edit is skipped, so an edit from A to B
        // and back to A writes nothing. Fields beyond the row or the origin list are skipped too.
        if (f >= values.size() || f >= m_origin.size() || values[f] == c->before)
            continue;
        if (m_origin[f].isEmpty())
            throw Error(QStringLiteral("字段 %1 是计算字段，不能修改").arg(fieldDefs().at(f).name));
        if (seen.contains(m_origin[f], Qt::CaseInsensitive))
            continue;
        seen << m_origin[f];
        // For example, changes to fields 1 and 3 give the SQL UPDATE "T" SET "B"=?1, "D"=?2 WHERE
        // rowid=?3.
        sets << QStringLiteral("%1=?%2").arg(staging::quoteName(m_origin[f])).arg(fields.size() + 1);
        fields << f;
    }
    if (fields.isEmpty())
        return;
    Statement q(d, QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?%3")
                       .arg(staging::quoteName(m_table), sets.join(QLatin1String(", ")))
                       .arg(fields.size() + 1));
    for (int i = 0; i < fields.size(); ++i)
        bindField(q, i + 1, fields[i], values[fields[i]]);
    // rowIdOf raises an error for a slot that never got a rowid.
    q.bind(fields.size() + 1, rowIdOf(slot));
    q.step();
    // No changed row means no row has that rowid any more. The error keeps the edit from being
    // lost silently.
    if (q.changes() == 0)
        throw Error(QStringLiteral("记录已不在本地数据库中，无法保存修改"));
}

void StagingQuery::doDelete(int slot, const Row &)
{
    checkEditable();
    // A row already gone from the file (deleted through another query) is simply gone.
    Statement q(db(), QStringLiteral("DELETE FROM %1 WHERE rowid=?1").arg(staging::quoteName(m_table)));
    // rowIdOf still raises for a slot without a rowid. changes() is not checked, so a row already
    // deleted passes without error.
    q.bind(1, rowIdOf(slot));
    q.step();
}

// ------------------------------------------------------------------ sort text

void StagingQuery::setSort(const QString &text)
{
    checkActive();
    QVector<SortKey> keys;
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty()) {
        // Each comma-separated part is either a bracketed name such as [Bill Code], which may hold
        // blanks, or a bare word without blanks or brackets, followed by an optional ASC or DESC.
        // For example, "WEIGHT DESC" gives the name WEIGHT, sorted descending.
        static const QRegularExpression item(
            QStringLiteral(R"(^(?:\[([^\]]+)\]|([^\s\[\]]+))(?:\s+(ASC|DESC))?$)"),
            QRegularExpression::CaseInsensitiveOption);
        for (const QString &part : trimmed.split(QLatin1Char(','))) {
            const QRegularExpressionMatch m = item.match(part.trimmed());
            if (!m.hasMatch())
                throw Error(QStringLiteral("排序文本“%1”无法识别").arg(text));
            const QString name = m.capturedLength(1) > 0 ? m.captured(1) : m.captured(2);
            const int index = indexOfField(fieldDefs(), name);
            if (index < 0)
                throw Error(QStringLiteral("排序字段 %1 不存在").arg(name));
            SortKey key;
            key.field = index;
            key.descending = m.captured(3).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
            const FieldType t = fieldDefs().at(index).type;
            // Text fields sort without regard to case, and other types sort by value.
            key.caseInsensitive = t == FieldType::String || t == FieldType::Memo;
            keys << key;
        }
    }
    // Every part is checked before setSortKeys runs, so an invalid part raises and leaves both the
    // keys and m_sort as they were.
    setSortKeys(keys);
    m_sort = trimmed.isEmpty() ? QString() : text;
}

} // namespace kv
