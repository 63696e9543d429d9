#include "entry/CenterEntryUpload.h"

#include "data/ClientDataSet.h"
#include "entry/BigGoodsRules.h"
#include "util/SqlText.h"

namespace kv::CenterEntryUpload {

const char *const kProxyEntry = "代理录入";
const char *const kScanSite = "上海分拨中心";

QString firstScanQuery(const QStringList &billCodes)
{
    QStringList quoted;
    quoted.reserve(billCodes.size());
    for (const QString &c : billCodes)
        quoted << sqlQuote(c);
    const QString list = quoted.join(QLatin1Char(','));
    const QString site = QStringLiteral(" and a.scan_site=") + sqlQuote(QString::fromUtf8(kScanSite));
    return QStringLiteral("select x.bill_code,min(x.mdate)as mdate  from(  select /*+index(a,TAB_SCAN_COME_I)*/  "
                          "a.bill_code,min(a.scan_date) as mdate  from TAB_SCAN_COME a   where a.bill_code in (") +
           list + QStringLiteral(")") + site + QStringLiteral(" group by a.bill_code ") + QStringLiteral(" union ") +
           QStringLiteral(" select /*+index(a,TAB_SCAN_SEND_I)*/  a.bill_code,min(a.scan_date) as mdate ") +
           QStringLiteral(" from TAB_SCAN_SEND a  where a.bill_code in (") + list + QStringLiteral(")") + site +
           QStringLiteral(" group by a.bill_code ) x  group by x.bill_code ");
}

bool heldBack(const QString &address) { return address == QString::fromUtf8(EntryMarkers::kSignedFor); }

bool clearedByRecheck(const QString &address) { return EntryMarkers::isMarker(address) && !heldBack(address); }

void copyRecord(const DataSet &staged, ClientDataSet &buffer, const QDateTime &saveDate)
{
    const auto src = [&staged](const char *name) { return staged.fieldByName(QString::fromLatin1(name)); };
    const auto dst = [&buffer](const char *name) { return buffer.fieldByName(QString::fromLatin1(name)); };
    buffer.append();
    dst("BILL_CODE")->setAsString(src("BILL_CODE")->asString());
    dst("SEND_DATE")->setValue(src("SEND_DATE")->value());
    dst("Big_Goods_Type")->setAsString(src("Big_Goods_Type")->asString());
    dst("WEIGHT")->setAsFloat(src("WEIGHT")->asFloat());
    dst("PIECE_NUMBER")->setAsInteger(src("PIECE_NUMBER")->asInteger());
    for (const char *name : {"DISPATCH_SITE", "SEND_SITE", "REGISTER_MAN", "SEND_FINANCE_CENTER",
                             "DISPATCH_FINANCE_CENTER", "DISPATCH_UNDERLING_SITE"})
        dst(name)->setAsString(src(name)->asString());
    dst("DISPATCH_FEE")->setAsFloat(src("DISPATCH_FEE")->asFloat());
    dst("BIG_GOODS_FEE")->setAsFloat(src("BIG_GOODS_FEE")->asFloat());
    // Numbers travel in their text form; an empty text gives an empty value.
    for (const char *name : {"REGISTER_SITE", "DISPATCH_POUNDAGE", "SEND_POUNDAGE", "CENTER_ACCEPT_FEE"})
        dst(name)->setAsString(src(name)->asString());
    dst("ACCEPT_ADDRESS")->setAsString(QString::fromUtf8(kProxyEntry));
    dst("SAVE_DATE")->setAsDateTime(saveDate);
    dst("REGISTER_DATE")->setValue(src("REGISTER_DATE")->value());
    dst("BL_RECORD_AUDITOR")->setAsString(src("BL_RECORD_AUDITOR")->asString());
    // The center does not enter sub-waybill numbers, but a record the site window staged
    // keeps those it has.
    if (const Field *sub = staged.findField(QStringLiteral("BILL_CODE_SUB")); sub && !sub->isNull())
        dst("BILL_CODE_SUB")->setAsString(sub->asString());
    buffer.post();
}

BigGoodsUpload::Profile profile()
{
    BigGoodsUpload::Profile p;
    p.firstScanQuery = &CenterEntryUpload::firstScanQuery;
    p.clearedByRecheck = &CenterEntryUpload::clearedByRecheck;
    p.heldBack = &CenterEntryUpload::heldBack;
    p.copyRecord = &CenterEntryUpload::copyRecord;
    return p;
}

QString resultText(const BigGoodsUpload::Outcome &outcome)
{
    const bool leftPending = outcome.applyFailed && outcome.saved < outcome.copied;
    return QStringLiteral("详细：保存成功 %1,保存失败%2条").arg(outcome.saved).arg(outcome.failed) +
           (leftPending ? QString() : QStringLiteral("."));
}

QString problemsText(const BigGoodsUpload::Outcome &outcome)
{
    QStringList lines;
    if (outcome.applyFailed && !outcome.applyError.isEmpty())
        lines << QStringLiteral("上传中断：%1").arg(outcome.applyError);
    if (!outcome.refused.isEmpty()) {
        lines << QStringLiteral("以下运单被服务器拒收，仍留在本地，请核对后重新上传：");
        for (int i = 0; i < outcome.refused.size(); ++i) {
            const QString reason = i < outcome.refusedReasons.size() ? outcome.refusedReasons.at(i) : QString();
            lines << (reason.isEmpty() ? outcome.refused.at(i) : outcome.refused.at(i) + QStringLiteral("：") + reason);
        }
    }
    return lines.isEmpty() ? QString() : QStringLiteral("详细：") + lines.join(QLatin1Char('\n'));
}

} // namespace kv::CenterEntryUpload
