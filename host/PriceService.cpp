/*
 * Prices fees from an in-memory tariff and offers that pricing to C callers through a static
 * function table. load() fills the tariff rows and the site-to-finance-center map from two server
 * queries. price11 and price14 turn their calling forms into a fee name and a finance center, and
 * price() picks a matching tariff row and computes the amount. The table's functions reach the
 * service through one file-wide pointer that makeCurrent() sets and the current service's
 * destructor clears, so makeCurrent() must run before the module calls in.
 */
#include "PriceService.h"

#include <cmath>

#include "data/DataSet.h"
#include "server/ServerConnection.h"
#include "util/Error.h"
#include "util/Gbk.h"

namespace kv {

namespace {

// The service the C table's functions use: null until makeCurrent(), and null again after that
// service is destroyed.
PriceService *g_current = nullptr;

double toDouble(const QVariant &v, double fallback)
{
    if (!v.isValid() || v.isNull())
        return fallback;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : fallback;
}

bool isDispatchFee(const QString &feeName) { return feeName.contains(QStringLiteral("派件")); }

PriceService &activePriceService()
{
    if (!g_current)
        throw Error(QStringLiteral("主程序的计价服务尚未就绪"));
    return *g_current;
}

// The functions behind the C table: GBK text in (a null pointer is empty text), the amount of
// the current service out. An error (text that is not GBK) reaches the caller's save.
double hostPrice11(const char *a1, const char *a2, const char *a3, double a4, const char *,
                   const char *a6, const char *, const char *, const char *, double a10,
                   const char *)
{
    return activePriceService().price11(fromGbk(a1), fromGbk(a2), fromGbk(a3), a4, fromGbk(a6),
                                        a10);
}

double hostPrice14(const char *a1, const char *, const char *a3, const char *, double a5,
                   const char *, const char *a7, const char *, const char *, const char *,
                   double a11, const char *a12, const char *a13, const char *)
{
    return activePriceService().price14(fromGbk(a1), fromGbk(a3), a5, fromGbk(a7), a11,
                                        fromGbk(a12), fromGbk(a13));
}

const KvPriceService kTable{&hostPrice11, &hostPrice14};

} // namespace

PriceService::PriceService() = default;

PriceService::~PriceService()
{
    if (g_current == this)
        g_current = nullptr;
}

void PriceService::load(ServerConnection &server)
{
    const ResultSet tariff = server.open(QStringLiteral(
        "select FEE_NAME, FINANCE_CENTER, WEIGHT_FROM, WEIGHT_TO, BASE_AMOUNT, AMOUNT_PER_KG "
        "from TAB_TARIFF"));
    QVector<TariffRow> rows;
    rows.reserve(tariff.rows.size());
    for (const Row &r : tariff.rows) {
        TariffRow t;
        t.feeName = r.value(0).toString().trimmed();
        t.financeCenter = r.value(1).toString().trimmed();
        t.weightFrom = toDouble(r.value(2), 0);
        // A null WEIGHT_TO gives an unbounded band, so that band covers every heavier weight.
        t.weightTo = toDouble(r.value(3), std::numeric_limits<double>::infinity());
        t.baseAmount = toDouble(r.value(4), 0);
        t.amountPerKg = toDouble(r.value(5), 0);
        rows << t;
    }
    const ResultSet sites = server.open(
        QStringLiteral("select SITE_NAME, SUPERIOR_FINANCE_CENTER from TAB_SITE"));
    QHash<QString, QString> centers;
    for (const Row &r : sites.rows)
        centers.insert(r.value(0).toString(), r.value(1).toString().trimmed());
    setTariff(std::move(rows));
    setSiteFinanceCenters(std::move(centers));
}

void PriceService::setTariff(QVector<TariffRow> rows) { m_rows = std::move(rows); }

void PriceService::setSiteFinanceCenters(QHash<QString, QString> centers)
{
    m_siteCenters = std::move(centers);
}

double PriceService::price(const QString &feeName, double weight, const QString &financeCenter) const
{
    const TariffRow *general = nullptr;
    const TariffRow *own = nullptr;
    // Bands are open below and closed above. With bands 0–10 and 10–20, a weight of 10 falls in
    // the first band and 10.5 in the second, while a weight of 0 matches no band that starts at 0.
    for (const TariffRow &t : m_rows) {
        if (t.feeName != feeName || !(weight > t.weightFrom && weight <= t.weightTo))
            continue;
        if (t.financeCenter.isEmpty()) {
            // The first company-wide match is kept as the fallback, and the first match for the
            // center ends the search, so a center's own row wins whatever order the rows come in.
            if (!general)
                general = &t;
        } else if (!financeCenter.isEmpty() && t.financeCenter == financeCenter) {
            own = &t;
            break;
        }
    }
    const TariffRow *row = own ? own : general;
    if (!row)
        return 0;
    // Example: base 12, 3 per kg, weightFrom 10 and weight 12.5 give 12 + 3 × 2.5 = 19.5. Scaling
    // by 100, std::round (halves away from zero) and dividing back keeps two decimals.
    const double amount = row->baseAmount + row->amountPerKg * (weight - row->weightFrom);
    return std::round(amount * 100.0) / 100.0;
}

QString PriceService::financeCenterOf(const QString &site) const
{
    const auto it = m_siteCenters.constFind(site);
    if (it == m_siteCenters.cend())
        return QString();
    // A listed site with an empty center is its own finance center. An unknown site gives an empty
    // center, which leaves price() only the company-wide rows.
    return it->isEmpty() ? site : *it;
}

double PriceService::price11(const QString &sendSite, const QString &dispatchSite,
                             const QString &item, double weight, const QString &feeName,
                             double factor) const
{
    // The center entry window names the fee in the item's place and passes "货款" as the fee.
    const QString fee = feeName == QStringLiteral("货款") ? item : feeName;
    const QString center = financeCenterOf(isDispatchFee(fee) ? dispatchSite : sendSite);
    // The factor scales the already rounded amount, and the product is not rounded again.
    return price(fee, weight, center) * factor;
}

double PriceService::price14(const QString &sendSite, const QString &dispatchSite, double weight,
                             const QString &feeName, double factor,
                             const QString &sendFinanceCenter,
                             const QString &dispatchFinanceCenter) const
{
    QString center = isDispatchFee(feeName) ? dispatchFinanceCenter : sendFinanceCenter;
    // An empty passed center falls back to the site table. For example, a dispatch fee with no
    // dispatch center uses the dispatch site's entry.
    if (center.isEmpty())
        center = financeCenterOf(isDispatchFee(feeName) ? dispatchSite : sendSite);
    return price(feeName, weight, center) * factor;
}

const KvPriceService *PriceService::table() { return &kTable; }

void PriceService::makeCurrent() { g_current = this; }

PriceService *PriceService::current() { return g_current; }

} // namespace kv
