#include "center/CenterFees.h"

#include "data/DataSet.h"
#include "entry/BigGoodsRules.h"
#include "module/HostContext.h"
#include "module/PriceFunction.h"
#include "util/Error.h"

namespace kv {

// ---------------------------------------------------------------- pricing

QString noPriceFunctionText() { return QStringLiteral("详细：宿主程序没有提供计价函数，无法计算费用！"); }

double centerFee(const PriceFunction &price, const QString &sendSite, const QString &dispatchSite, double weight,
                 const QString &feeName)
{
    return price.fee11(sendSite, dispatchSite, QStringLiteral("物品"), weight, feeName);
}

// ---------------------------------------------------------------- modifier

ModifierStamp ModifierStamp::fromHost()
{
    return {GlobalValue(QStringLiteral("employeeName")), GlobalValue(QStringLiteral("employeeCode")),
            GlobalValue(QStringLiteral("site"))};
}

void ModifierStamp::applyTo(DataSet &record) const
{
    applyTo(record.fieldByName(QStringLiteral("MODIFIER")), record.fieldByName(QStringLiteral("MODIFIER_CODE")),
            record.fieldByName(QStringLiteral("MODIFY_SITE")));
}

void ModifierStamp::applyTo(Field *modifier, Field *modifierCode, Field *modifySite) const
{
    modifier->setAsString(name);
    modifierCode->setAsString(code);
    modifySite->setAsString(site);
}

// ---------------------------------------------------------------- center edit

double centerEditDispatchFee(double bigGoodsFee, double previousDispatchFee)
{
    return bigGoodsFee > 0 ? bigGoodsFee / 2 : previousDispatchFee;
}

void repriceCenterEdit(DataSet &record, const PriceFunction &price)
{
    const QString send = record.fieldByName(QStringLiteral("SEND_SITE"))->asString();
    const QString dispatch = record.fieldByName(QStringLiteral("DISPATCH_SITE"))->asString();
    const double weight = record.fieldByName(QStringLiteral("WEIGHT"))->asFloat();
    record.fieldByName(QStringLiteral("CENTER_ACCEPT_FEE"))
        ->setAsFloat(centerFee(price, send, dispatch, weight, CenterFeeNames::kCenterFee));
    const double bigFee = centerFee(price, send, dispatch, weight, CenterFeeNames::kBigGoodsFee);
    record.fieldByName(QStringLiteral("BIG_GOODS_FEE"))->setAsFloat(bigFee);
    if (bigFee > 0)
        record.fieldByName(QStringLiteral("DISPATCH_FEE"))->setAsFloat(bigFee / 2);
}

// ---------------------------------------------------------------- batch accounting

namespace {

// The fields the accounting rules read and write.
enum AccountingField {
    DispatchSite,
    DispatchCenter,
    Underling,
    PostedMark,
    SendSite,
    Weight,
    Pieces,
    CenterFee,
    BigGoodsFee,
    DispatchFee,
    Modifier,
    ModifierCode,
    ModifySite,
};

constexpr FieldName<AccountingField> kAccountingFields[] = {
    {DispatchSite, "DISPATCH_SITE"},
    {DispatchCenter, "DISPATCH_FINANCE_CENTER"},
    {Underling, "DISPATCH_UNDERLING_SITE"},
    {PostedMark, "BL_RECORD_AUDITOR"},
    {SendSite, "SEND_SITE"},
    {Weight, "WEIGHT"},
    {Pieces, "PIECE_NUMBER"},
    {CenterFee, "CENTER_ACCEPT_FEE"},
    {BigGoodsFee, "BIG_GOODS_FEE"},
    {DispatchFee, "DISPATCH_FEE"},
    {Modifier, "MODIFIER"},
    {ModifierCode, "MODIFIER_CODE"},
    {ModifySite, "MODIFY_SITE"},
};
static_assert(inEnumOrder(kAccountingFields));

} // namespace

AccountingRules::AccountingRules() : m_fields(kAccountingFields) {}

std::optional<QString> AccountingRules::apply(DataSet &record, const SiteDirectory &sites, const ModifierStamp &stamp,
                                              const PriceFunction *price)
{
    m_fields.bind(record);
    Field *dispatchSite = m_fields[DispatchSite];
    Field *dispatchCenter = m_fields[DispatchCenter];
    Field *underling = m_fields[Underling];

    // The signing site settles the record; a second-level one settles it under its superior,
    // and one whose superior is blank or names no site of the list cannot settle it any more
    // than a site the list lacks. The texts written are the list's own, not copies read back
    // from the record.
    const SiteDirectory::Site *signer = sites.find(underling->asString());
    const SiteDirectory::Site *settles = signer && signer->secondLevel ? sites.superiorOf(*signer) : signer;
    // The dispatch finance center is the settling site's; for a record left unposted, the one
    // of the record's own dispatch site, and when the list lacks that, the record keeps its own.
    const SiteDirectory::Site *settlement = settles;
    if (settles) {
        dispatchSite->setAsString(settles->name);
    } else {
        // It stays unposted and keeps the sites (and so the fees) it had, rather than going to
        // the server with an empty or unknown dispatch site.
        underling->setValue(underling->oldValue());
        m_fields[PostedMark]->setAsString(QStringLiteral("0"));
        settlement = sites.find(dispatchSite->asString());
    }
    if (settlement)
        dispatchCenter->setAsString(settlement->financeCenter);
    const bool noCenter = settlement ? settlement->financeCenter.isEmpty() : dispatchCenter->asString().isEmpty();
    if (noCenter)
        return QStringLiteral("详细：派件财务中心必须填写！");
    stamp.applyTo(m_fields[Modifier], m_fields[ModifierCode], m_fields[ModifySite]);
    if (!settles)
        return std::nullopt;
    if (!canPrice(price))
        return noPriceFunctionText();

    const qlonglong pieces = m_fields[Pieces]->asInteger();
    const auto fees = price->fees11(m_fields[SendSite]->asString(), settles->name, QStringLiteral("物品"),
                                    m_fields[Weight]->asFloat(),
                                    {CenterFeeNames::kCenterFee, CenterFeeNames::kBigGoodsFee, CenterFeeNames::kDispatchFee});
    m_fields[CenterFee]->setAsFloat(fees[0]);
    m_fields[BigGoodsFee]->setAsFloat(lessPieces(fees[1], pieces));
    m_fields[DispatchFee]->setAsFloat(lessPieces(fees[2], pieces));
    return std::nullopt;
}

SignSites::SignSites(const DataSet &signList)
{
    const Field *bill = signList.findField(QStringLiteral("BILL_CODE"));
    const Field *site = signList.findField(QStringLiteral("SRECORD_SITE"));
    if (!bill)
        return;
    const int billAt = bill->index(), siteAt = site ? site->index() : -1;
    const int rows = signList.recordCount();
    m_codes = TextIndex(rows);
    m_sites.reserve(rows);
    // The list reads its cells as text; one stored otherwise is taken in its text form.
    const auto text = [](const QVariant &cell) {
        return typeIdOf(cell) == QMetaType::QString ? *static_cast<const QString *>(cell.constData())
                                                   : valueToText(cell);
    };
    for (int row = 0; row < rows; ++row) {
        const Row &r = signList.rowAt(row);
        bool added = false;
        m_codes.insert(text(r[billAt]), &added);
        if (added) // the first row of a waybill stays
            m_sites.append(siteAt >= 0 ? text(r[siteAt]) : QString());
    }
}

const QString *SignSites::find(const QString &billCode) const
{
    const int at = m_codes.find(billCode);
    return at < 0 ? nullptr : &m_sites[at];
}

} // namespace kv
