#include "entry/BigGoodsUpload.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <charconv>
#include <optional>

#include "data/ClientDataSet.h"
#include "entry/BigGoodsRules.h"
#include "staging/StagingDatabase.h"
#include "staging/StagingQuery.h"
#include "util/SqlText.h"

namespace kv::BigGoodsUpload {

// ---------------------------------------------------------------- profiles

namespace {
const char *const kCentersTail =
    " or a.scan_site='杭州中转站'  or a.scan_site='杭州中转'  or a.scan_site='无锡中转站'  or a.scan_site='温州中转站'"
    " or  a.scan_site='上海航空部' or  a.scan_site='金华中转站' or  a.scan_site='上海分拨中心' or  a.scan_site='临海中转站'"
    " or a.scan_site='福州中转' or a.scan_site='南昌中转' or  a.scan_site='杭州中转仓')";
} // namespace

Profile siteProfile()
{
    Profile p;
    p.arrivalScanFilter = QStringLiteral(" and ( a.scan_site='上海分拨中心' or a.scan_site='淮安中转站' or a.scan_site='嘉兴中转站' or a.scan_site='南京中转'") +
                          QString::fromUtf8(kCentersTail);
    p.departureScanFilter = QStringLiteral(" and (a.scan_site='上海分拨中心' or a.scan_site='淮安中转站' or a.scan_site='嘉兴中转站' or a.scan_site='南京中转'") +
                            QString::fromUtf8(kCentersTail);
    const QString cut = QString::fromUtf8(EntryMarkers::kCutOff), signedFor = QString::fromUtf8(EntryMarkers::kSignedFor);
    p.markers = {cut, signedFor, signedFor + cut};
    p.clearedByRecheck = p.markers;
    p.sendDispatchFee = false;
    p.sendSubNumbers = true;
    p.ending = QStringLiteral("条.");
    p.endingAfterFailedApply = QStringLiteral("条.");
    return p;
}

Profile centerProfile()
{
    Profile p;
    p.arrivalScanFilter = QStringLiteral(" and a.scan_site='上海分拨中心'");
    p.departureScanFilter = QStringLiteral(" and a.scan_site='上海分拨中心'");
    p.markers = {QString::fromUtf8(EntryMarkers::kSignedFor)};
    p.clearedByRecheck = {QString::fromUtf8(EntryMarkers::kCutOff),
                          QString::fromUtf8(EntryMarkers::kSignedFor) + QString::fromUtf8(EntryMarkers::kCutOff)};
    p.serverAddress = QStringLiteral("代理录入");
    p.sendDispatchFee = true;
    // The center enters no sub-waybill numbers, but a record the site window staged keeps
    // those it has when the center uploads it.
    p.sendSubNumbers = true;
    p.ending = QStringLiteral("条.");
    p.endingAfterFailedApply = QStringLiteral("条");
    return p;
}

QString phaseText(Phase phase)
{
    switch (phase) {
    case Phase::Recheck:
        return QStringLiteral("正在检查暂存的运单");
    case Phase::FirstScans:
        return QStringLiteral("正在查询中转扫描记录");
    case Phase::Copy:
        return QStringLiteral("正在准备上传的运单");
    case Phase::Apply:
        return QStringLiteral("正在上传到服务器");
    case Phase::CleanUp:
        return QStringLiteral("正在清理已上传的运单");
    }
    return {};
}

// ---------------------------------------------------------------- texts

QString firstScanQuery(const Profile &profile, const QStringList &billCodes)
{
    QString list;
    appendSqlQuotedList(list, billCodes);
    return QStringLiteral("select x.bill_code,min(x.mdate)as mdate  from(  select /*+index(a,TAB_SCAN_COME_I)*/  "
                          "a.bill_code,min(a.scan_date) as mdate  from TAB_SCAN_COME a   where a.bill_code in (") +
           list + QStringLiteral(")") + profile.arrivalScanFilter + QStringLiteral(" group by a.bill_code ") +
           QStringLiteral(" union ") +
           QStringLiteral(" select /*+index(a,TAB_SCAN_SEND_I)*/  a.bill_code,min(a.scan_date) as mdate ") +
           QStringLiteral(" from TAB_SCAN_SEND a  where a.bill_code in (") + list + QStringLiteral(")") +
           profile.departureScanFilter + QStringLiteral(" group by a.bill_code ) x  group by x.bill_code ");
}

QStringList stagedBillCodes(const DataSet &staged)
{
    const int code = staged.fieldByName(QStringLiteral("BILL_CODE"))->index();
    QStringList codes;
    codes.reserve(staged.recordCount());
    for (int i = 0; i < staged.recordCount(); ++i)
        codes << staged.rowAt(i)[code].toString();
    return codes;
}

QString resultText(const Profile &profile, const Outcome &out)
{
    const bool pendingAfterFailure = out.applyFailed && out.saved < out.copied;
    return QStringLiteral("详细：保存成功 %1,保存失败%2").arg(out.saved).arg(out.failed) +
           (pendingAfterFailure ? profile.endingAfterFailedApply : profile.ending);
}

QString refusalDetails(const Outcome &out)
{
    QStringList lines;
    for (const Refusal &r : out.refusals)
        lines << QStringLiteral("%1：%2").arg(r.billCode, r.reason);
    return lines.join(QLatin1Char('\n'));
}

// ---------------------------------------------------------------- copy

namespace {

bool isMarked(const Profile &profile, const QVariant &address)
{
    if (address.typeId() != QMetaType::QString)
        return false;
    const QString &text = *static_cast<const QString *>(address.constData());
    for (const QString &m : profile.markers)
        if (text == m)
            return true;
    return false;
}

// How a server column gets its value from the staged record.
enum class Carry {
    Value,    // as stored (dates)
    Text,     // in its text form: numbers rounded to 15 digits, an empty text is a null number
    Float,    // as a number, null as 0
    Integer,  // as a whole number, null as 0
    Zero,     // 0
    SaveDate, // the time of the upload
    Fixed,    // the profile's address
};

struct ColumnCopy {
    int to = -1;
    int from = -1;
    Carry how = Carry::Value;
};

// The server columns and where they come from, by profile.
QVector<ColumnCopy> copyPlan(const Profile &profile, const FieldDefs &local, const FieldDefs &server)
{
    struct Item {
        const char *name;
        Carry how;
    };
    QVector<Item> items{{"BILL_CODE", Carry::Text},         {"SEND_DATE", Carry::Value},
                        {"WEIGHT", Carry::Float},           {"Big_Goods_Type", Carry::Text},
                        {"PIECE_NUMBER", Carry::Integer},   {"ACCEPT_ADDRESS", profile.serverAddress.isEmpty() ? Carry::Text : Carry::Fixed},
                        {"DISPATCH_SITE", Carry::Text},     {"SEND_SITE", Carry::Text},
                        {"REGISTER_MAN", Carry::Text},      {"SEND_FINANCE_CENTER", Carry::Text},
                        {"DISPATCH_FINANCE_CENTER", Carry::Text}, {"DISPATCH_UNDERLING_SITE", Carry::Text},
                        {"DISPATCH_FEE", profile.sendDispatchFee ? Carry::Float : Carry::Zero},
                        {"BIG_GOODS_FEE", Carry::Float},    {"SAVE_DATE", Carry::SaveDate},
                        {"REGISTER_SITE", Carry::Text},     {"DISPATCH_POUNDAGE", Carry::Text},
                        {"SEND_POUNDAGE", Carry::Text},     {"REGISTER_DATE", Carry::Value},
                        {"CENTER_ACCEPT_FEE", Carry::Text}, {"BL_RECORD_AUDITOR", Carry::Text}};
    // A table the center window created has no sub-waybill column: its records have none to send.
    if (profile.sendSubNumbers && indexOfField(local, QStringLiteral("BILL_CODE_SUB")) >= 0)
        items.append({"BILL_CODE_SUB", Carry::Text});
    QVector<ColumnCopy> plan;
    for (const Item &item : items) {
        const QString name = QString::fromLatin1(item.name);
        const int to = indexOfField(server, name);
        if (to < 0)
            throw Error(QStringLiteral("服务器的大货表没有字段 %1，无法上传").arg(name));
        const bool needsSource = item.how != Carry::Zero && item.how != Carry::SaveDate && item.how != Carry::Fixed;
        const int from = needsSource ? indexOfField(local, name) : -1;
        if (needsSource && from < 0)
            throw Error(QStringLiteral("本地暂存表没有字段 %1，无法上传").arg(name));
        plan.append({to, from, item.how});
    }
    return plan;
}

// A number in the text form a field shows (15 significant digits), read back: the value a
// number travelling as text arrives with. No heap work.
double throughText(double v)
{
    if (v == double(qint64(v)) && qAbs(v) < 1e15)
        return v; // a whole number reads back as it is
    char text[40];
    // A number whose shortest exact form has at most 15 digits reads back as it is; only
    // the others are rounded (fees are mostly the former).
    const auto shortest = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific);
    if (shortest.ec == std::errc()) {
        int digits = 0;
        for (const char *p = text; p < shortest.ptr && *p != 'e'; ++p)
            digits += *p >= '0' && *p <= '9';
        if (digits <= 15)
            return v;
    }
    const auto rounded = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 15);
    double back = v;
    if (rounded.ec == std::errc())
        std::from_chars(text, rounded.ptr, back);
    return back;
}

QVariant carried(const QVariant &src, Carry how, FieldType to)
{
    switch (how) {
    case Carry::Value:
        return src;
    case Carry::Text:
        if (!src.isValid() || src.isNull()) {
            // An empty text: a null number, an empty text column.
            return to == FieldType::String || to == FieldType::Memo ? QVariant(QString()) : QVariant();
        }
        if (src.typeId() == QMetaType::Double && (to == FieldType::Float || to == FieldType::Decimal))
            return throughText(src.toDouble());
        if (src.typeId() == QMetaType::QString && (to == FieldType::String || to == FieldType::Memo))
            return src;
        return normaliseValue(valueToText(src), to);
    case Carry::Float:
        if (src.typeId() == QMetaType::Double)
            return src;
        return src.isValid() ? normaliseValue(src, FieldType::Float) : QVariant(0.0);
    case Carry::Integer: {
        const QVariant v = normaliseValue(src, FieldType::Integer);
        return v.isValid() ? v : QVariant(qlonglong(0));
    }
    case Carry::Zero:
        return 0.0;
    case Carry::SaveDate:
    case Carry::Fixed:
        break;
    }
    return {};
}

// Whether the staged value goes to the server column as it is, the case of nearly every value:
// a text to a text column, a number to a number column, a date to a date column.
bool carriedAsIs(const QVariant &src, Carry how, FieldType to)
{
    switch (how) {
    case Carry::Value:
        return !src.isValid() || storedAs(src, to);
    case Carry::Text:
        return src.typeId() == QMetaType::QString && !src.isNull() && (to == FieldType::String || to == FieldType::Memo);
    case Carry::Float:
        return src.typeId() == QMetaType::Double && storedAs(src, to);
    case Carry::Integer:
        return src.typeId() == QMetaType::LongLong && storedAs(src, to);
    default:
        return false;
    }
}

// One server row from one staged record. Runs for every value of every uploaded record: the
// values are written in place, and a value that goes as it is is copied once, with no
// conversion.
Row buildRow(const QVector<ColumnCopy> &plan, const QVariant &fixedAddress, const Row &local,
             const FieldDefs &server, const QVariant &saveDate)
{
    Row row(server.size());
    QVariant *out = row.data();
    const QVariant *in = local.constData();
    const FieldDef *types = server.constData();
    for (const ColumnCopy &c : plan) {
        const FieldType type = types[c.to].type;
        if (c.how == Carry::SaveDate || c.how == Carry::Fixed) {
            out[c.to] = c.how == Carry::SaveDate ? saveDate : fixedAddress;
            if (out[c.to].isValid() && !storedAs(out[c.to], type))
                out[c.to] = normaliseValue(out[c.to], type);
            continue;
        }
        const QVariant &src = in[c.from];
        if (carriedAsIs(src, c.how, type)) {
            out[c.to] = src;
            continue;
        }
        QVariant v = carried(src, c.how, type);
        if (v.isValid() && !storedAs(v, type))
            v = normaliseValue(v, type);
        out[c.to] = std::move(v);
    }
    return row;
}

} // namespace

// ---------------------------------------------------------------- re-check and first scans

namespace {
// Records re-checked between two steps of the progress: a step redraws the progress window,
// which costs as much as re-checking a few dozen records.
constexpr int kRecordsPerStep = 500;
} // namespace

void recheck(const Datasets &ds, const Profile &profile, const std::function<void()> &repost,
             const ProgressFn &progress)
{
    StagingQuery &staged = *ds.staged;
    if (!staged.sort().isEmpty())
        staged.setSort(QString());

    // A refusal ends the run, but what was saved before it stays saved. Records the rules leave
    // as they were are not written at all (the dataset writes only changed values).
    StagingDatabase::Transaction tx(*staged.database(), StagingDatabase::Transaction::OnExit::Commit);

    Field *address = staged.fieldByName(QStringLiteral("ACCEPT_ADDRESS"));
    const int n = staged.recordCount();
    if (progress)
        progress(Phase::Recheck, 0, n);
    staged.first();
    for (int i = 0; i < n; ++i) {
        staged.edit();
        if (address->value().typeId() == QMetaType::QString &&
            profile.clearedByRecheck.contains(address->asString()))
            address->setAsString(QString());
        repost();
        staged.next();
        if (progress && (i + 1) % kRecordsPerStep == 0)
            progress(Phase::Recheck, i + 1, n);
    }
    tx.commit();
}

void loadFirstScans(const Datasets &ds, const Profile &profile, const QStringList &billCodes,
                    const ProgressFn &progress)
{
    ClientDataSet &comm = *ds.command;
    ClientDataSet &scans = *ds.firstScans;
    scans.createDataSet(scans.fieldDefs()); // emptied; the rows of an earlier upload go
    const int code = scans.fieldByName(QStringLiteral("BILL_CODE"))->index();
    const int date = scans.fieldByName(QStringLiteral("SCAN_DATE"))->index();
    const int n = int(billCodes.size());
    if (progress)
        progress(Phase::FirstScans, 0, n);
    for (int start = 0; start < n; start += kBatchSize) {
        // The rows of the batches before an error stay; the command never stays open.
        const auto closeCommand = qScopeGuard([&comm] { comm.close(); });
        comm.close();
        comm.setCommandText(firstScanQuery(profile, billCodes.mid(start, kBatchSize)));
        comm.open();
        const int fromCode = comm.fieldByName(QStringLiteral("BILL_CODE"))->index();
        const int fromDate = comm.fieldByName(QStringLiteral("mdate"))->index();
        QVector<Row> rows;
        rows.reserve(comm.recordCount());
        for (int i = 0; i < comm.recordCount(); ++i) {
            const Row &r = comm.rowAt(i);
            Row out(scans.fieldCount());
            out[code] = normaliseValue(r[fromCode], FieldType::String);
            out[date] = normaliseValue(r[fromDate], FieldType::DateTime);
            rows.append(std::move(out));
        }
        scans.appendInserted(std::move(rows));
        scans.mergeChangeLog();
        if (progress)
            progress(Phase::FirstScans, qMin(n, start + kBatchSize), n);
    }
}

// ---------------------------------------------------------------- apply and clean-up

namespace {

// Blank text counts as no value: the server reads blank text back as empty, as its Oracle
// dialect does.
bool isEmptyValue(const QVariant &v)
{
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
}

// Whether the server's row holds what the upload would have written. The upload time differs
// by nature; a column the upload leaves empty is not compared (the server may fill a default).
bool holdsAsStaged(const FieldDefs &fields, const Row &sent, const Row &held, int saveDateField)
{
    for (int f = 0; f < fields.size(); ++f) {
        if (f == saveDateField || isEmptyValue(sent.value(f)))
            continue;
        const QVariant a = normaliseValue(sent.value(f), fields[f].type);
        const QVariant b = isEmptyValue(held.value(f)) ? QVariant() : normaliseValue(held.value(f), fields[f].type);
        if (!b.isValid())
            return false;
        switch (fields[f].type) {
        case FieldType::Float:
        case FieldType::Decimal:
            if (a.toDouble() != b.toDouble())
                return false;
            break;
        case FieldType::DateTime:
            if (a.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) !=
                b.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                return false;
            break;
        default:
            if (a != b)
                return false;
        }
    }
    return true;
}

// The server's rows of the given waybills, by waybill number.
QHash<QString, Row> serverRecords(ClientDataSet &comm, const QStringList &codes)
{
    QHash<QString, Row> held;
    for (int start = 0; start < codes.size(); start += kBatchSize) {
        QString sql = QStringLiteral("select * from TAB_BIG_GOODS t where t.BILL_CODE in (");
        appendSqlQuotedList(sql, codes.mid(start, kBatchSize));
        sql += QLatin1Char(')');
        const auto closeCommand = qScopeGuard([&comm] { comm.close(); });
        comm.close();
        comm.setCommandText(sql);
        comm.open();
        const int codeField = comm.fieldByName(QStringLiteral("BILL_CODE"))->index();
        for (int i = 0; i < comm.recordCount(); ++i)
            held.insert(comm.rowAt(i)[codeField].toString(), comm.rowAt(i));
    }
    return held;
}

// Runs `sql`, whose text ends in "IN (%1)", for the given waybills a few hundred at a time.
void forEachBatch(StagingDatabase &db, const QString &sql, const QStringList &codes)
{
    constexpr int kPerStatement = 500; // within the engine's limit of bound values
    for (int start = 0; start < codes.size(); start += kPerStatement) {
        const int count = qMin(kPerStatement, int(codes.size()) - start);
        QString marks;
        marks.reserve(count * 2);
        for (int i = 0; i < count; ++i)
            marks += i ? QStringLiteral(",?") : QStringLiteral("?");
        StagingDatabase::Statement q(db, sql.arg(marks));
        for (int i = 0; i < count; ++i)
            q.bind(i + 1, codes[start + i]);
        q.step();
    }
}

// Deletes the given waybills (each once) from the store in one transaction. When they are all
// the store holds, as after most uploads, the table is emptied as a whole, which frees its
// pages instead of rewriting each of them.
void deleteStaged(StagingDatabase &db, const QString &table, const QStringList &codes)
{
    const QString name = QLatin1Char('"') + table + QLatin1Char('"');
    StagingDatabase::Transaction tx(db);
    // One pass over the waybill numbers the store holds now (another window may have staged
    // more since the upload read them): all of them taken, and nothing else, empties the table.
    bool all = true;
    {
        // The store gives its rows in the order the upload read them, and the taken waybills
        // keep that order: they are matched row for row, and a set of the rest is made only
        // from the first row that differs.
        std::optional<QSet<QString>> left;
        StagingDatabase::Statement held(db, QStringLiteral("SELECT BILL_CODE FROM ") + name);
        qsizetype rows = 0;
        while (all && held.step()) {
            const QString code = held.value(0).toString();
            if (!left && rows < codes.size() && code == codes[rows]) {
                ++rows;
                continue;
            }
            if (!left)
                left.emplace(codes.cbegin() + qMin(rows, codes.size()), codes.cend());
            ++rows;
            all = left->remove(code);
        }
        all = all && rows == codes.size() && (!left || left->isEmpty());
    }
    if (all) {
        StagingDatabase::Statement del(db, QStringLiteral("DELETE FROM ") + name);
        del.step();
    } else {
        forEachBatch(db, QStringLiteral("DELETE FROM ") + name + QStringLiteral(" WHERE BILL_CODE IN (%1)"), codes);
    }
    tx.commit();
}

} // namespace

namespace {

// --- copy: every record no marker holds back, straight from the rows read into the buffer.
// Returns the waybill numbers copied, in the store's order.
QStringList copyStaged(const Datasets &ds, const Profile &profile, const QDateTime &saveDate, Outcome &out)
{
    StagingQuery &staged = *ds.staged;
    ClientDataSet &buffer = *ds.buffer;
    buffer.close();
    buffer.setCommandText(QStringLiteral("select * from TAB_BIG_GOODS t where 1=2"));
    buffer.open();
    ds.errors->close();
    ds.errors->setCommandText(QStringLiteral("select bill_code from  TAB_BIG_GOODS  where 1=2"));
    ds.errors->open();

    out.staged = staged.recordCount();
    const FieldDefs &serverFields = buffer.fieldDefs();
    const QVector<ColumnCopy> plan = copyPlan(profile, staged.fieldDefs(), serverFields);
    const int address = staged.fieldByName(QStringLiteral("ACCEPT_ADDRESS"))->index();
    const int serverCode = indexOfField(serverFields, QStringLiteral("BILL_CODE"));
    const QVariant when(saveDate), fixedAddress(profile.serverAddress);
    QVector<Row> rows;
    rows.reserve(out.staged);
    for (int i = 0; i < out.staged; ++i) {
        const Row &r = staged.rowAt(i);
        if (!isMarked(profile, r[address]))
            rows.append(buildRow(plan, fixedAddress, r, serverFields, when));
    }
    out.copied = int(rows.size());
    QStringList copiedCodes;
    copiedCodes.reserve(out.copied);
    for (const Row &r : std::as_const(rows))
        copiedCodes << r[serverCode].toString();
    buffer.appendInserted(std::move(rows));
    return copiedCodes;
}

// --- apply: every row is tried; the report says which the server refused, and why. A failed
// apply is told by the outcome: the records stay for the next upload.
ApplyReport applyBuffer(ClientDataSet &buffer, Outcome &out)
{
    try {
        return buffer.apply(-1);
    } catch (const Abort &) {
        throw;
    } catch (const std::exception &e) {
        out.applyFailed = true;
        out.applyError = QString::fromUtf8(e.what());
    }
    return {};
}

// --- settle: after a failed apply nothing of it is on the server. A refused waybill the
// server already holds exactly as staged got there before (an upload cut off after the
// server's commit): it counts as saved and leaves the store; the other refused ones stay.
// Returns the waybills the server holds, which leave the store.
QStringList settle(const Datasets &ds, const QStringList &copiedCodes, const ApplyReport &report, Outcome &out)
{
    ClientDataSet &buffer = *ds.buffer;
    ClientDataSet &errors = *ds.errors;
    const FieldDefs &serverFields = buffer.fieldDefs();
    const int serverCode = indexOfField(serverFields, QStringLiteral("BILL_CODE"));
    QSet<QString> pending;
    if (out.applyFailed)
        pending = QSet<QString>(copiedCodes.cbegin(), copiedCodes.cend());
    for (const ApplyReport::Refused &r : std::as_const(report.refused))
        out.refused << r.values[serverCode].toString().trimmed();
    QHash<QString, Row> held;
    if (!out.refused.isEmpty() && ds.command) {
        try {
            held = serverRecords(*ds.command, out.refused);
        } catch (const std::exception &) {
            // Without the server's rows nothing is settled: every refused record stays staged.
        }
    }
    const int saveDateField = indexOfField(serverFields, QStringLiteral("SAVE_DATE"));
    for (const ApplyReport::Refused &r : std::as_const(report.refused)) {
        const QString code = r.values[serverCode].toString();
        const auto onServer = held.constFind(code);
        if (onServer != held.constEnd() && holdsAsStaged(serverFields, r.values, *onServer, saveDateField)) {
            ++out.alreadyOnServer;
            continue;
        }
        pending.insert(code);
        out.refusals.append({code, onServer != held.constEnd()
                                       ? QStringLiteral("服务器上已有此单号的记录，内容与本地不同，未上传")
                                       : QStringLiteral("服务器拒绝保存：%1").arg(r.error.message())});
    }
    QStringList taken;
    taken.reserve(out.copied);
    for (const QString &code : copiedCodes)
        if (!pending.contains(code))
            taken << code;
    // The store holds every record until the clean-up: the buffer only mirrors the upload, so
    // it keeps no pending changes a closing window would ask about.
    {
        DataSet::ControlsDisabled still(errors);
        Field *errorCode = errors.fieldByName(QStringLiteral("bill_code"));
        for (const QString &code : copiedCodes) {
            if (!pending.contains(code))
                continue;
            errors.append();
            errorCode->setAsString(code);
            errors.post();
        }
    }
    errors.mergeChangeLog();
    buffer.mergeChangeLog();
    out.saved = out.copied - int(pending.size());
    out.failed = out.staged - out.saved;
    return taken;
}

// --- clean-up: exactly the records the server holds leave the store, in one transaction. Its
// failure is told by the outcome; the records are settled again at the next upload.
void cleanUp(StagingQuery &staged, const QStringList &taken, Outcome &out)
{
    try {
        if (!taken.isEmpty()) {
            deleteStaged(*staged.database(), staged.tableName(), taken);
            DataSet::ControlsDisabled still(staged);
            staged.close();
            staged.open();
        }
    } catch (const std::exception &e) {
        out.cleanUpError = QString::fromUtf8(e.what());
    }
}

} // namespace

Outcome copyApplyAndClean(const Datasets &ds, const Profile &profile, const QDateTime &saveDate,
                          const ProgressFn &progress)
{
    Outcome out;
    const auto phase = [&progress](Phase p, int total) {
        if (progress)
            progress(p, 0, total);
    };
    phase(Phase::Copy, ds.staged->recordCount());
    const QStringList copied = copyStaged(ds, profile, saveDate, out);
    phase(Phase::Apply, out.copied);
    const ApplyReport report = applyBuffer(*ds.buffer, out);
    const QStringList taken = settle(ds, copied, report, out);
    phase(Phase::CleanUp, int(taken.size()));
    cleanUp(*ds.staged, taken, out);
    return out;
}

} // namespace kv::BigGoodsUpload
