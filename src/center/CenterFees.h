#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "data/FieldRefs.h"
#include "module/PriceFunction.h"
#include "util/TextIndex.h"

namespace kv {

class DataSet;
class Field;
class SiteDirectory;

// The fee names the center windows price with.
namespace CenterFeeNames {
inline const QString kCenterFee = QStringLiteral("中心大货费");
inline const QString kBigGoodsFee = QStringLiteral("大货费");
inline const QString kDispatchFee = QStringLiteral("大货派件费");
} // namespace CenterFeeNames

// Who changes a record: the host's employeeName, employeeCode and site.
struct ModifierStamp {
    QString name;
    QString code;
    QString site;
    static ModifierStamp fromHost();
    // MODIFIER, MODIFIER_CODE and MODIFY_SITE of the record being posted.
    void applyTo(DataSet &record) const;
    // The same with the three fields already found.
    void applyTo(Field *modifier, Field *modifierCode, Field *modifySite) const;
};

// The refusal shown when a window has no price function to work the fees out with.
QString noPriceFunctionText();
// Whether the window can price: the host gave a price service with the eleven-argument form.
inline bool canPrice(const PriceFunction *price) { return price && price->offers11(); }
// The eleven-argument call of the center windows: sending site, dispatch site, "物品", weight,
// and the fee name as the sixth argument.
double centerFee(const PriceFunction &price, const QString &sendSite, const QString &dispatchSite, double weight,
                 const QString &feeName);

// --- center edit

// The dispatch fee after a re-pricing: half of a positive big-goods fee, otherwise the old one.
double centerEditDispatchFee(double bigGoodsFee, double previousDispatchFee);
// Re-prices the record being posted: CENTER_ACCEPT_FEE ("中心大货费"), BIG_GOODS_FEE ("大货费")
// and DISPATCH_FEE as above. The goods type plays no part.
void repriceCenterEdit(DataSet &record, const PriceFunction &price);

// --- batch accounting

// The before-post rules of batch accounting over the record being posted: the settlement
// dispatch site from the signing site (a second-level site settles through its superior), the
// dispatch finance center from the site list, the modifier and the three fees. A signing site
// missing from the site list leaves the record unposted ("0") with its own dispatch sites and
// fees. apply() returns the refusal to show when the dispatch finance center stays empty, or
// when there is no price function.
// The rules run for every record of a batch, so they find their fields by name once per
// opening of the query rather than once per record.
class AccountingRules {
public:
    AccountingRules();
    std::optional<QString> apply(DataSet &record, const SiteDirectory &sites, const ModifierStamp &stamp,
                                 const PriceFunction *price);

private:
    FieldRefs m_fields;
};

// The signing site of each waybill of the sign list (BILL_CODE -> SRECORD_SITE), the first row
// of a waybill winning as a locate would find it; made once per run, from its own copy of the
// two columns, so the list may change or go while the run uses it.
class SignSites {
public:
    SignSites() = default;
    explicit SignSites(const DataSet &signList);
    // Null when the waybill is not in the sign list; an empty text when it is but carries no
    // signing site.
    const QString *find(const QString &billCode) const;
    int size() const { return m_codes.size(); }

private:
    TextIndex m_codes;        // the waybills, each once
    QVector<QString> m_sites; // m_sites[i]: the signing site of waybill i of m_codes
};

} // namespace kv
