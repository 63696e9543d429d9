/*
 * Supplies the center entry's variants of the shared big-goods upload steps. Most functions
 * forward to BigGoodsUpload with the center profile; the held-back test and the problem text are
 * worked out here.
 */
#include "entry/CenterEntryUpload.h"

#include "data/ClientDataSet.h"
#include "entry/BigGoodsRules.h"
#include "util/SqlText.h"

namespace kv::CenterEntryUpload {

const char *const kProxyEntry = "代理录入";
const char *const kScanSite = "上海分拨中心";

QString firstScanQuery(const QStringList &billCodes) { return BigGoodsUpload::firstScanQuery(profile(), billCodes); }

bool heldBack(const QString &address) { return address == QString::fromUtf8(EntryMarkers::kSignedFor); }

BigGoodsUpload::Profile profile() { return BigGoodsUpload::centerProfile(); }

QString resultText(const BigGoodsUpload::Outcome &outcome) { return BigGoodsUpload::resultText(profile(), outcome); }

QString problemsText(const BigGoodsUpload::Outcome &outcome)
{
    QStringList lines;
    // A failed apply that carries no error text adds no line, so only the refusals may be left to
    // report.
    if (outcome.applyFailed && !outcome.applyError.isEmpty())
        lines << QStringLiteral("上传中断：%1").arg(outcome.applyError);
    if (!outcome.refusals.isEmpty()) {
        lines << QStringLiteral("以下运单被服务器拒收，仍留在本地，请核对后重新上传：");
        lines << BigGoodsUpload::refusalDetails(outcome);
    }
    // With neither an apply error nor refusals the result is an empty string rather than the bare
    // prefix.
    return lines.isEmpty() ? QString() : QStringLiteral("详细：") + lines.join(QLatin1Char('\n'));
}

} // namespace kv::CenterEntryUpload
