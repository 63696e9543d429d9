/*
 * Fills in a center-query row's dispatch finance center and fees before posting. It reads and
 * writes the row's fields by name, looks up the site list by dispatch site, and asks the price
 * function for two fees with the same arguments; it answers a refusal text or nothing when the row
 * was priced.
 */
#include "queries/CenterQueryPricing.h"

#include "data/DataSet.h"
#include "module/PriceFunction.h"

namespace kv {

std::optional<QString> priceCenterQueryRow(DataSet &row, DataSet *allSites, const PriceFunction *price)
{
    const auto f = [&row](const char *name) { return row.fieldByName(QString::fromLatin1(name)); };
    // The lookup runs only while the site list is open; a site it does not find keeps the center
    // the row already has.
    if (allSites && allSites->active()) {
        const QString site = f("DISPATCH_SITE")->asString();
        if (allSites->locate(QStringLiteral("site_name"), site))
            f("DISPATCH_FINANCE_CENTER")->setValue(allSites->fieldByName(QStringLiteral("SUPERIOR_FINANCE_CENTER"))->value());
    }
    // Checked after the lookup, so a center found in the site list satisfies it even when the row
    // had none.
    if (f("DISPATCH_FINANCE_CENTER")->asString().isEmpty())
        return QStringLiteral("详细：派件财务中心必须填写！");
    // Without a price function the fees cannot be worked out: the row must not keep fees that
    // no longer fit its sites and weight.
    if (!price)
        return QStringLiteral("详细：没有可用的计价函数，无法计算运费！");

    const QString sendSite = f("SEND_SITE")->asString();
    const QString dispatchSite = f("DISPATCH_SITE")->asString();
    const double weight = f("WEIGHT")->asFloat();
    const QString sendCenter = f("SEND_FINANCE_CENTER")->asString();
    const QString dispatchCenter = f("DISPATCH_FINANCE_CENTER")->asString();
    const QString sendDate = f("SEND_DATE")->asString();
    // The two calls differ only in the fee name; both results are written only after both calls
    // return.
    const double bigGoodsFee = price->fee14(sendSite, dispatchSite, weight, QStringLiteral("大货费"), sendCenter,
                                            dispatchCenter, sendDate);
    const double dispatchFee = price->fee14(sendSite, dispatchSite, weight, QStringLiteral("派件大货费"), sendCenter,
                                            dispatchCenter, sendDate);
    f("BIG_GOODS_FEE")->setAsFloat(bigGoodsFee);
    f("DISPATCH_FEE")->setAsFloat(dispatchFee);
    return std::nullopt;
}

} // namespace kv
