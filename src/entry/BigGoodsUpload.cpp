#include "entry/BigGoodsUpload.h"

#include <QSet>

#include "data/ClientDataSet.h"
#include "entry/BigGoodsRules.h"
#include "staging/StagingQuery.h"
#include "util/SqlText.h"

namespace kv::BigGoodsUpload {

QString firstScanQuery(const QStringList &billCodes)
{
    QStringList quoted;
    quoted.reserve(billCodes.size());
    for (const QString &c : billCodes)
        quoted << sqlQuote(c);
    const QString list = quoted.join(QLatin1Char(','));
    const QString centers2 =
        QStringLiteral(" or a.scan_site='杭州中转站'  or a.scan_site='杭州中转'  or a.scan_site='无锡中转站'  or a.scan_site='温州中转站'");
    const QString centers3 =
        QStringLiteral(" or  a.scan_site='上海航空部' or  a.scan_site='金华中转站' or  a.scan_site='上海分拨中心' or  a.scan_site='临海中转站'");
    const QString centers4 =
        QStringLiteral(" or a.scan_site='福州中转' or a.scan_site='南昌中转' or  a.scan_site='杭州中转仓')");
    return QStringLiteral("select x.bill_code,min(x.mdate)as mdate  from(  select /*+index(a,TAB_SCAN_COME_I)*/  "
                          "a.bill_code,min(a.scan_date) as mdate  from TAB_SCAN_COME a   where a.bill_code in (") +
           list + QStringLiteral(")") +
           QStringLiteral(" and ( a.scan_site='上海分拨中心' or a.scan_site='淮安中转站' or a.scan_site='嘉兴中转站' or a.scan_site='南京中转'") +
           centers2 + centers3 + centers4 + QStringLiteral(" group by a.bill_code ") + QStringLiteral(" union ") +
           QStringLiteral(" select /*+index(a,TAB_SCAN_SEND_I)*/  a.bill_code,min(a.scan_date) as mdate ") +
           QStringLiteral(" from TAB_SCAN_SEND a  where a.bill_code in (") + list + QStringLiteral(")") +
           QStringLiteral(" and (a.scan_site='上海分拨中心' or a.scan_site='淮安中转站' or a.scan_site='嘉兴中转站' or a.scan_site='南京中转'") +
           centers2 + centers3 + centers4 + QStringLiteral(" group by a.bill_code ) x  group by x.bill_code ");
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

bool isMarkerText(const QString &address) { return EntryMarkers::isMarker(address); }

QString resultText(int saved, int failed)
{
    return QStringLiteral("详细：保存成功 %1,保存失败%2条.").arg(saved).arg(failed);
}

void copyRecord(const DataSet &staged, ClientDataSet &buffer, const QDateTime &saveDate)
{
    const auto src = [&staged](const char *name) { return staged.fieldByName(QString::fromLatin1(name)); };
    const auto dst = [&buffer](const char *name) { return buffer.fieldByName(QString::fromLatin1(name)); };
    buffer.append();
    dst("BILL_CODE")->setAsString(src("BILL_CODE")->asString());
    dst("SEND_DATE")->setValue(src("SEND_DATE")->value());
    dst("WEIGHT")->setAsFloat(src("WEIGHT")->asFloat());
    dst("Big_Goods_Type")->setAsString(src("Big_Goods_Type")->asString());
    dst("PIECE_NUMBER")->setAsInteger(src("PIECE_NUMBER")->asInteger());
    for (const char *name : {"ACCEPT_ADDRESS", "DISPATCH_SITE", "SEND_SITE", "REGISTER_MAN", "SEND_FINANCE_CENTER",
                             "DISPATCH_FINANCE_CENTER", "DISPATCH_UNDERLING_SITE"})
        dst(name)->setAsString(src(name)->asString());
    dst("DISPATCH_FEE")->setAsFloat(0);
    dst("BIG_GOODS_FEE")->setAsFloat(src("BIG_GOODS_FEE")->asFloat());
    dst("SAVE_DATE")->setAsDateTime(saveDate);
    // Numbers travel in their text form; an empty text gives a null.
    for (const char *name : {"REGISTER_SITE", "DISPATCH_POUNDAGE", "SEND_POUNDAGE"})
        dst(name)->setAsString(src(name)->asString());
    dst("REGISTER_DATE")->setValue(src("REGISTER_DATE")->value());
    for (const char *name : {"CENTER_ACCEPT_FEE", "BILL_CODE_SUB", "BL_RECORD_AUDITOR"})
        dst(name)->setAsString(src(name)->asString());
    buffer.post();
}

namespace {

void loadFirstScans(const Datasets &ds, const QStringList &batch, const Profile &profile)
{
    ClientDataSet &comm = *ds.command;
    ClientDataSet &scans = *ds.firstScans;
    struct Finish {
        ClientDataSet &comm, &scans;
        ~Finish()
        {
            scans.mergeChangeLog();
            comm.close();
        }
    } finish{comm, scans};
    comm.close();
    comm.setCommandText(profile.firstScanQuery(batch));
    comm.open();
    Field *code = comm.fieldByName(QStringLiteral("BILL_CODE"));
    Field *date = comm.fieldByName(QStringLiteral("mdate"));
    Field *toCode = scans.fieldByName(QStringLiteral("BILL_CODE"));
    Field *toDate = scans.fieldByName(QStringLiteral("SCAN_DATE"));
    DataSet::ControlsDisabled still(scans);
    for (comm.first(); !comm.eof(); comm.next()) {
        scans.append();
        toCode->setAsString(code->asString());
        toDate->setValue(date->value());
        scans.post();
    }
}

bool isMarked(const DataSet &staged, const Profile &profile)
{
    return profile.heldBack(staged.fieldByName(QStringLiteral("ACCEPT_ADDRESS"))->asString());
}

} // namespace

void recheckAndLoadFirstScans(const Datasets &ds, const std::function<void()> &repost,
                              const std::function<void()> &processEvents, const Profile &profile)
{
    StagingQuery &staged = *ds.staged;
    ClientDataSet &scans = *ds.firstScans;
    {
        DataSet::ControlsDisabled still(scans);
        while (scans.recordCount() > 0) {
            scans.last();
            scans.deleteRecord();
        }
        scans.mergeChangeLog();
    }

    if (!staged.sort().isEmpty())
        staged.setSort(QString());

    // A refusal ends the run, but what was saved before it stays saved.
    StagingDatabase::Transaction tx(*staged.database(), StagingDatabase::Transaction::OnExit::Commit);

    Field *address = staged.fieldByName(QStringLiteral("ACCEPT_ADDRESS"));
    Field *code = staged.fieldByName(QStringLiteral("BILL_CODE"));
    QStringList batch;
    staged.first();
    const int n = staged.recordCount();
    for (int i = 0; i < n; ++i) {
        staged.edit();
        if (profile.clearedByRecheck(address->asString()))
            address->setAsString(QString());
        repost();
        batch << code->asString();
        if (batch.size() == kBatchSize) {
            loadFirstScans(ds, batch, profile);
            if (processEvents)
                processEvents();
            batch.clear();
        }
        staged.next();
    }
    if (!batch.isEmpty())
        loadFirstScans(ds, batch, profile);
    tx.commit();
}

Outcome copyApplyAndClean(const Datasets &ds, const QDateTime &saveDate, const Profile &profile)
{
    StagingQuery &staged = *ds.staged;
    ClientDataSet &buffer = *ds.buffer;
    ClientDataSet &errors = *ds.errors;
    Outcome out;

    buffer.close();
    buffer.setCommandText(QStringLiteral("select * from TAB_BIG_GOODS t where 1=2"));
    buffer.open();
    errors.close();
    errors.setCommandText(QStringLiteral("select bill_code from  TAB_BIG_GOODS  where 1=2"));
    errors.open();

    out.staged = staged.recordCount();
    DataSet::ControlsDisabled stagedStill(staged);
    {
        DataSet::ControlsDisabled bufferStill(buffer);
        for (staged.first(); !staged.eof(); staged.next()) {
            if (isMarked(staged, profile))
                continue;
            profile.copyRecord(staged, buffer, saveDate);
            ++out.copied;
        }
    }

    buffer.onReconcileError = [&out](ClientDataSet &row, const ServerError &error, UpdateKind) {
        out.refused << row.fieldByName(QStringLiteral("bill_code"))->asString().trimmed();
        out.refusedReasons << error.message();
        return ReconcileAction::Skip;
    };
    try {
        buffer.applyUpdates(-1);
    } catch (const Abort &) {
        throw;
    } catch (const std::exception &e) {
        const auto *known = dynamic_cast<const Error *>(&e);
        out.applyError = known ? known->message() : QString::fromLocal8Bit(e.what());
        out.applyFailed = true; // the counts tell the clerk; the records stay for the next upload
    }

    // What is still pending did not reach the server.
    QSet<QString> pending;
    if (buffer.changeCount() > 0) {
        auto delta = buffer.delta();
        Field *code = delta->fieldByName(QStringLiteral("BILL_CODE"));
        Field *errorCode = errors.fieldByName(QStringLiteral("bill_code"));
        for (delta->first(); !delta->eof(); delta->next()) {
            pending.insert(code->asString());
            errors.append();
            errorCode->setAsString(code->asString());
            errors.post();
        }
    }
    out.saved = out.copied - int(pending.size());
    out.failed = out.staged - out.saved;

    // Only records the server took leave the store; one transaction for the whole clean-up.
    StagingDatabase::Transaction tx(*staged.database());
    Field *code = staged.fieldByName(QStringLiteral("BILL_CODE"));
    staged.first();
    while (!staged.eof()) {
        if (isMarked(staged, profile) || pending.contains(code->asString()))
            staged.next();
        else
            staged.deleteRecord();
    }
    tx.commit();
    return out;
}

} // namespace kv::BigGoodsUpload
