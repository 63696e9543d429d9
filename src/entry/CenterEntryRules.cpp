#include "entry/CenterEntryRules.h"
#include "entry/EntryFields.h"

#include "data/DataSet.h"
#include "module/PriceFunction.h"
#include "services/BillCodeRule.h"
#include "hostapi/HostInterface.h"

namespace kv {

bool isBlankNewRecord(const DataSet &record)
{
    if (record.state() != DataSetState::Insert)
        return false;
    for (int i = 0; i < record.fieldCount(); ++i) {
        const Field *f = record.field(i);
        const QString &name = f->fieldName();
        if (name.compare(QLatin1String("SEND_SITE"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("Big_Goods_Type"), Qt::CaseInsensitive) == 0)
            continue;
        if (!f->isNull() && !f->asString().trimmed().isEmpty())
            return false;
    }
    return true;
}

std::optional<EntryRefusal> applyCenterEntryRules(DataSet &rec, const CenterEntryInputs &in, const SiteDirectory &sites,
                                                  SignedForLookup *signs, const PriceFunction *price,
                                                  QString &lastSendSite)
{
    const auto f = [&rec](EntryField::Name which) { return entryField(rec, which); };
    const auto refuse = [&in](const QString &text, EntrySeverity severity, EntryFocus focus) {
        return EntryRefusal{text, in.caption, severity, focus};
    };
    const auto warn = EntrySeverity::Warning;

    // 1. Signed-for check, online only.
    applySignedFor(rec, in.offline, in.recheck, sites, signs);

    // 2. The company's waybill-number rule; the focus stays where it is (the number box has
    // its own check when it is left).
    if (!IsCompanyBillCode(f(EntryField::BillCode)->asString(), in.billRule, false))
        return EntryRefusal{QStringLiteral("单号规则错误！"), in.caption, EntrySeverity::Error, EntryFocus::None};

    // 3. No sub-waybill numbers here. 4. Weight, pieces, destination.
    const double weight = f(EntryField::Weight)->asFloat();
    if (!(weight > 0))
        return refuse(QStringLiteral("详细：重量必须填写!"), warn, EntryFocus::Weight);
    if (!(weight > 30))
        return refuse(QStringLiteral("详细：重量小于等于30公斤的不允许在这里录入!"), warn, EntryFocus::Weight);
    const qlonglong pieces = f(EntryField::PieceNumber)->asInteger();
    if (pieces < 1)
        return refuse(QStringLiteral("详细：件数必须填写!"), warn, EntryFocus::Pieces);
    if (f(EntryField::DispatchUnderlingSite)->asString().trimmed().isEmpty())
        return refuse(QStringLiteral("详细：目的网点不能为空!"), warn, EntryFocus::DeliverySite);

    // 5. Sending site, as chosen in the window: a second-level site books under its superior.
    if (const SiteDirectory::Site *s = sites.find(in.sendSiteText))
        f(EntryField::SendSite)->setAsString(s->secondLevel ? s->superiorSite : s->name);
    else
        f(EntryField::SendSite)->setAsString(QString());

    // 6.-7. Settlement dispatch site, sites present and different, finance centers derived.
    if (auto refusal = applySettlementSites(rec, in.caption, in.gridHasFocus, sites))
        return refusal;
    const QString dispatchSite = f(EntryField::DispatchSite)->asString();
    const QString sendSite = f(EntryField::SendSite)->asString();

    // 8. The next new record starts with this sending site.
    lastSendSite = sendSite;

    // 9. No handling charges. 10. Blanks.
    if (f(EntryField::Remark)->asString().isEmpty())
        f(EntryField::Remark)->setAsString(QStringLiteral(" "));
    if (f(EntryField::AcceptAddress)->asString().isEmpty())
        f(EntryField::AcceptAddress)->setAsString(QStringLiteral(" "));

    // 11.-13. Fees. The record's own type decides its fee rule; a record that has none takes the
    // type box's text and keeps it, so the type it was priced by is the type it carries.
    if (!price)
        return refuse(QStringLiteral("详细：没有可用的计价函数，无法计算运费！"), warn, EntryFocus::None);
    f(EntryField::CenterAcceptFee)->setAsFloat(price->fee11(sendSite, dispatchSite, QStringLiteral("中心大货费"), weight,
                                                    QStringLiteral("货款")));
    QString type = f(EntryField::BigGoodsType)->asString().trimmed();
    if (type.isEmpty()) {
        type = in.typeBoxText;
        if (!type.isEmpty())
            f(EntryField::BigGoodsType)->setAsString(type);
    }
    if (type != QStringLiteral("超重")) {
        f(EntryField::BigGoodsFee)->setAsFloat(50);
    } else if (weight > 80) {
        f(EntryField::BigGoodsFee)->setAsFloat(price->fee11(sendSite, dispatchSite, QStringLiteral("物品"), weight,
                                                    QStringLiteral("大货费")));
    } else {
        return EntryRefusal{QStringLiteral("重量输入必须大于80kg"), QStringLiteral("提示!"), EntrySeverity::Information,
                            EntryFocus::Weight};
    }
    const double dispatchPrice =
        price->fee11(sendSite, dispatchSite, QStringLiteral("大货派件费"), weight, QStringLiteral("货款"));
    f(EntryField::DispatchFee)->setAsFloat(lessPieces(dispatchPrice, pieces));

    // 14. Registration.
    f(EntryField::RegisterMan)->setAsString(in.employeeName);
    if (in.newRecord || f(EntryField::SendDate)->isNull())
        f(EntryField::SendDate)->setAsDateTime(in.sendDate);
    if (!in.recheck || f(EntryField::RegisterDate)->isNull())
        f(EntryField::RegisterDate)->setAsDateTime(in.now);
    f(EntryField::RegisterSite)->setAsString(in.site);
    return std::nullopt;
}

} // namespace kv
