#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

#include "data/FieldRefs.h"
#include "util/GbkCache.h"
#include "util/TextIndex.h"

struct KvPriceService;

namespace kv {

class DataSet;
class Field;
class PriceFunction;
class SiteDirectory;

// The fee names the center windows price with.
namespace CenterFeeNames {
inline const QString kCenterFee = QStringLiteral("中心大货费");
inline const QString kBigGoodsFee = QStringLiteral("大货费");
inline const QString kDispatchFee = QStringLiteral("大货派件费");
} // namespace CenterFeeNames

// The eleven-argument price call of the center windows: sending site, dispatch site, "物品",
// weight, -, fee name, -, -, "1", 1.0, -. A run over many rows names the same few sites and fee
// names again and again, so their GBK forms are kept instead of converted for every call.
class CenterPricer {
public:
    // Null when the window has no price function.
    explicit CenterPricer(const PriceFunction *price);
    bool available() const { return m_service != nullptr; }
    double fee(const QString &sendSite, const QString &dispatchSite, double weight, const QString &feeName);

    // The three fees of one record, its sites converted once: "中心大货费", "大货费", "大货派件费".
    struct Fees {
        double centerFee = 0;
        double bigGoodsFee = 0;
        double dispatchFee = 0;
    };
    Fees accountingFees(const QString &sendSite, const QString &dispatchSite, double weight);

private:
    const char *gbk(const QString &text);
    double call(const char *send, const char *dispatch, double weight, const char *feeName) const;

    const KvPriceService *m_service = nullptr;
    GbkCache m_gbk;
    QByteArray m_goods, m_one, m_centerFee, m_bigGoodsFee, m_dispatchFee;
};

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

// --- center edit

// The dispatch fee after a re-pricing: half of a positive big-goods fee, otherwise the old one.
double centerEditDispatchFee(double bigGoodsFee, double previousDispatchFee);
// Re-prices the record being posted: CENTER_ACCEPT_FEE ("中心大货费"), BIG_GOODS_FEE ("大货费")
// and DISPATCH_FEE as above. The goods type plays no part.
void repriceCenterEdit(DataSet &record, CenterPricer &pricer);

// --- batch accounting

// A fee less one unit per piece; only a positive fee is reduced, and it may end below zero.
double lessPieces(double fee, qlonglong pieces);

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
                                 CenterPricer &pricer);

private:
    FieldRefs m_fields;
};

// The signing site of each waybill of the sign list (BILL_CODE -> SRECORD_SITE), the first row
// of a waybill winning as a locate would find it; made once per run. It reads the list where it
// stands rather than copying 100,000 waybills and sites: the list must stay as it is while the
// run uses it.
class SignSites {
public:
    SignSites() = default;
    explicit SignSites(const DataSet &signList);
    // Null when the waybill is not in the sign list; an empty text when it is but carries no
    // signing site.
    const QString *find(const QString &billCode) const;
    int size() const { return m_size; }

private:
    struct Slot {
        quint32 hash = 0;
        qint32 row = -1; // the list's row (view position); -1: empty
    };
    // A cell of the list as text: the stored text, or its text form kept in `texts`.
    const QString &textAt(int row, int column, const QHash<int, QString> &texts) const;
    const QString &codeAt(int row) const { return textAt(row, m_bill, m_codeTexts); }
    // The slot holding the waybill, or the empty one where it would go.
    qsizetype slotOf(const QString &code, quint32 hash) const;

    const DataSet *m_list = nullptr;
    int m_bill = -1, m_site = -1;
    QVector<Slot> m_slots; // open addressing: a power of two in size, at most half used
    int m_size = 0;
    // The text forms of cells not stored as text, by row (rare: the list reads them as text).
    QHash<int, QString> m_codeTexts, m_siteTexts;
};

} // namespace kv
