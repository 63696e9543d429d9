#pragma once

#include <QByteArray>
#include <QHash>
#include <QVarLengthArray>
#include <initializer_list>

#include "util/GbkCache.h"
#include <QString>

struct KvPriceService;

namespace kv {

// The host's price service as a window holds it: taken once from the global value CalcPrice
// (the service's address as decimal text) and called for every fee. Text arguments go to the
// host as GBK, empty text as a null pointer; the amount comes back untouched.
class PriceFunction {
public:
    explicit PriceFunction(const KvPriceService *service);

    // Throws kv::Error when the text is not a whole number (or names no address).
    static PriceFunction fromAddressText(const QString &decimal);
    // fromAddressText(GlobalValue("CalcPrice")).
    static PriceFunction fromHost();

    const KvPriceService *service() const { return m_service; }

    // The eleven-argument form, positions as the host defines them:
    // send site, dispatch site, item (or fee name), weight, -, fee name (or "货款"), -, -, "1", 1.0, -.
    double price11(const QString &a1, const QString &a2, const QString &a3, double a4,
                   const QString &a5, const QString &a6, const QString &a7, const QString &a8,
                   const QString &a9, double a10, const QString &a11) const;
    // The fourteen-argument form: send site, -, dispatch site, "物品", weight, "班车", fee name,
    // -, -, "1", 1.0, send finance center, dispatch finance center, send date text.
    double price14(const QString &a1, const QString &a2, const QString &a3, const QString &a4,
                   double a5, const QString &a6, const QString &a7, const QString &a8,
                   const QString &a9, const QString &a10, double a11, const QString &a12,
                   const QString &a13, const QString &a14) const;

    // The eleven-argument call every window makes: the fixed arguments ("1", 1.0, empties)
    // filled in; only the sites, the weight and arguments 3 and 6 vary.
    double fee11(const QString &sendSite, const QString &dispatchSite, const QString &arg3,
                 double weight, const QString &arg6) const;
    // Several such calls between the same two sites, one for each argument 6 in turn, their
    // texts converted once: a batch prices a few fees of every record.
    QVarLengthArray<double, 4> fees11(const QString &sendSite, const QString &dispatchSite,
                                      const QString &arg3, double weight,
                                      std::initializer_list<QString> arg6s) const;
    // The fourteen-argument call of the center query: "物品" and "班车" filled in.
    double fee14(const QString &sendSite, const QString &dispatchSite, double weight,
                 const QString &feeName, const QString &sendFinanceCenter,
                 const QString &dispatchFinanceCenter, const QString &sendDate) const;
    // Whether the host gives the eleven-argument form at all.
    bool offers11() const;

private:
    double call11(const char *send, const char *dispatch, const char *arg3, double weight,
                  const char *arg6) const;

    // Site names and fee names repeat from call to call (a run prices thousands of records
    // between the network's sites, thousands of them), so their conversions are kept.
    static constexpr int kCachedTexts = 1 << 16;

    const KvPriceService *m_service;
    mutable GbkCache m_gbk;
    QByteArray m_one; // the fixed "1" of both forms, in GBK
};

} // namespace kv
