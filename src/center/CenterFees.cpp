#include "center/CenterFees.h"

#include "data/DataSet.h"
#include "entry/BigGoodsRules.h"
#include "hostapi/HostInterface.h"
#include "module/HostContext.h"
#include "module/PriceFunction.h"
#include "util/Error.h"
#include "util/Gbk.h"

namespace kv {

// ---------------------------------------------------------------- pricing

// A run names the network's sites (thousands of them) again and again: the cache holds them all.
CenterPricer::CenterPricer(const PriceFunction *price) : m_service(price ? price->service() : nullptr), m_gbk(1 << 16)
{
    if (m_service && !m_service->price11)
        m_service = nullptr;
    m_goods = toGbk(QStringLiteral("物品"));
    m_one = toGbk(QStringLiteral("1"));
    m_centerFee = toGbk(CenterFeeNames::kCenterFee);
    m_bigGoodsFee = toGbk(CenterFeeNames::kBigGoodsFee);
    m_dispatchFee = toGbk(CenterFeeNames::kDispatchFee);
}

const char *CenterPricer::gbk(const QString &text) { return m_gbk.bytes(text); }

double CenterPricer::call(const char *send, const char *dispatch, double weight, const char *feeName) const
{
    if (!m_service)
        throw Error(noPriceFunctionText());
    return m_service->price11(send, dispatch, m_goods.constData(), weight, nullptr, feeName, nullptr, nullptr,
                              m_one.constData(), 1.0, nullptr);
}

double CenterPricer::fee(const QString &sendSite, const QString &dispatchSite, double weight, const QString &feeName)
{
    const char *send = gbk(sendSite), *dispatch = gbk(dispatchSite), *fee = gbk(feeName);
    return call(send, dispatch, weight, fee);
}

CenterPricer::Fees CenterPricer::accountingFees(const QString &sendSite, const QString &dispatchSite, double weight)
{
    const char *send = gbk(sendSite), *dispatch = gbk(dispatchSite);
    return {call(send, dispatch, weight, m_centerFee.constData()),
            call(send, dispatch, weight, m_bigGoodsFee.constData()),
            call(send, dispatch, weight, m_dispatchFee.constData())};
}

QString noPriceFunctionText() { return QStringLiteral("详细：宿主程序没有提供计价函数，无法计算费用！"); }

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

void repriceCenterEdit(DataSet &record, CenterPricer &pricer)
{
    const QString send = record.fieldByName(QStringLiteral("SEND_SITE"))->asString();
    const QString dispatch = record.fieldByName(QStringLiteral("DISPATCH_SITE"))->asString();
    const double weight = record.fieldByName(QStringLiteral("WEIGHT"))->asFloat();
    record.fieldByName(QStringLiteral("CENTER_ACCEPT_FEE"))
        ->setAsFloat(pricer.fee(send, dispatch, weight, CenterFeeNames::kCenterFee));
    const double bigFee = pricer.fee(send, dispatch, weight, CenterFeeNames::kBigGoodsFee);
    record.fieldByName(QStringLiteral("BIG_GOODS_FEE"))->setAsFloat(bigFee);
    if (bigFee > 0)
        record.fieldByName(QStringLiteral("DISPATCH_FEE"))->setAsFloat(bigFee / 2);
}

// ---------------------------------------------------------------- batch accounting

double lessPieces(double fee, qlonglong pieces) { return fee > 0 ? fee - double(pieces) : fee; }

namespace {

// The fields the accounting rules read and write, in the order of AccountingRules' names.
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

} // namespace

AccountingRules::AccountingRules()
    : m_fields({QStringLiteral("DISPATCH_SITE"), QStringLiteral("DISPATCH_FINANCE_CENTER"),
                QStringLiteral("DISPATCH_UNDERLING_SITE"), QStringLiteral("BL_RECORD_AUDITOR"),
                QStringLiteral("SEND_SITE"), QStringLiteral("WEIGHT"), QStringLiteral("PIECE_NUMBER"),
                QStringLiteral("CENTER_ACCEPT_FEE"), QStringLiteral("BIG_GOODS_FEE"), QStringLiteral("DISPATCH_FEE"),
                QStringLiteral("MODIFIER"), QStringLiteral("MODIFIER_CODE"), QStringLiteral("MODIFY_SITE")})
{
}

std::optional<QString> AccountingRules::apply(DataSet &record, const SiteDirectory &sites, const ModifierStamp &stamp,
                                              CenterPricer &pricer)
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
    if (!pricer.available())
        return noPriceFunctionText();

    const qlonglong pieces = m_fields[Pieces]->asInteger();
    const CenterPricer::Fees fees =
        pricer.accountingFees(m_fields[SendSite]->asString(), settles->name, m_fields[Weight]->asFloat());
    m_fields[CenterFee]->setAsFloat(fees.centerFee);
    m_fields[BigGoodsFee]->setAsFloat(lessPieces(fees.bigGoodsFee, pieces));
    m_fields[DispatchFee]->setAsFloat(lessPieces(fees.dispatchFee, pieces));
    return std::nullopt;
}

SignSites::SignSites(const DataSet &signList)
{
    const Field *bill = signList.findField(QStringLiteral("BILL_CODE"));
    const Field *site = signList.findField(QStringLiteral("SRECORD_SITE"));
    if (!bill)
        return;
    m_list = &signList;
    m_bill = bill->index();
    m_site = site ? site->index() : -1;
    const int rows = signList.recordCount();
    m_slots.resize(TextIndex::slotsFor(rows));
    for (int row = 0; row < rows; ++row) {
        const Row &r = signList.rowAt(row);
        if (typeIdOf(r[m_bill]) != QMetaType::QString)
            m_codeTexts.insert(row, valueToText(r[m_bill]));
        if (m_site >= 0 && typeIdOf(r[m_site]) != QMetaType::QString)
            m_siteTexts.insert(row, valueToText(r[m_site]));
        const QString &code = codeAt(row);
        const quint32 hash = TextIndex::hashOf(code);
        Slot &slot = m_slots[slotOf(code, hash)];
        if (slot.row < 0) { // the first row of a waybill stays
            slot = {hash, row};
            ++m_size;
        }
    }
}

qsizetype SignSites::slotOf(const QString &code, quint32 hash) const
{
    const qsizetype mask = m_slots.size() - 1;
    qsizetype i = qsizetype(hash) & mask;
    while (m_slots[i].row >= 0 && !(m_slots[i].hash == hash && codeAt(m_slots[i].row) == code))
        i = (i + 1) & mask;
    return i;
}

const QString &SignSites::textAt(int row, int column, const QHash<int, QString> &texts) const
{
    const QVariant &cell = m_list->rowAt(row)[column];
    return typeIdOf(cell) == QMetaType::QString ? *static_cast<const QString *>(cell.constData())
                                               : *texts.constFind(row);
}

const QString *SignSites::find(const QString &billCode) const
{
    static const QString none;
    if (!m_list)
        return nullptr;
    const int row = m_slots[slotOf(billCode, TextIndex::hashOf(billCode))].row;
    if (row < 0)
        return nullptr;
    return m_site < 0 ? &none : &textAt(row, m_site, m_siteTexts);
}

} // namespace kv
