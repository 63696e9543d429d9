#pragma once

#include <QHash>
#include <QString>
#include <QVector>
#include <limits>

#include "hostapi/HostInterface.h"

namespace kv {

class ServerConnection;

// One row of the tariff (table TAB_TARIFF): a fee for the weights above weightFrom up to and
// including weightTo costs baseAmount + amountPerKg * (weight - weightFrom). An empty finance
// center makes the row company-wide.
struct TariffRow {
    QString feeName;
    QString financeCenter;
    double weightFrom = 0;
    double weightTo = std::numeric_limits<double>::infinity();
    double baseAmount = 0;
    double amountPerKg = 0;
};

// The host's price service: prices big-goods fees from the tariff, loaded once from the server.
//
// What the module's two calling forms mean to it:
//   eleven arguments:   1 sending site, 2 dispatch site, 3 item ("物品", or the fee name when
//                       argument 6 is "货款"), 4 weight, 6 fee name ("货款": the fee name is in
//                       argument 3), 10 factor the amount is multiplied by;
//                       5, 7, 8, 9 and 11 are not used.
//   fourteen arguments: 1 sending site, 3 dispatch site, 5 weight, 7 fee name, 11 factor,
//                       12 sending finance center, 13 dispatch finance center;
//                       2, 4, 6, 8, 9, 10 and 14 are not used.
// A fee is priced for one finance center: the dispatch side's for the dispatch fees (fee
// names containing "派件"), the sending side's for all others. The eleven-argument form carries
// no finance centers; they come from the site table (a site without one is its own finance
// center). The finance center's own rows win over the company-wide rows; a fee name the tariff
// does not know, or a weight no band covers, costs 0. Amounts are rounded to the cent.
class PriceService {
public:
    PriceService();
    ~PriceService();
    PriceService(const PriceService &) = delete;
    PriceService &operator=(const PriceService &) = delete;

    // Reads the tariff and the sites' finance centers from the server (tables TAB_TARIFF and
    // TAB_SITE).
    void load(ServerConnection &server);
    void setTariff(QVector<TariffRow> rows);
    // site name -> the finance center that settles for it
    void setSiteFinanceCenters(QHash<QString, QString> centers);

    const QVector<TariffRow> &tariff() const { return m_rows; }

    // The amount of a fee for a weight, priced for a finance center.
    double price(const QString &feeName, double weight, const QString &financeCenter) const;
    // The finance center of a site: its SUPERIOR_FINANCE_CENTER, or its own name without one.
    QString financeCenterOf(const QString &site) const;

    double price11(const QString &sendSite, const QString &dispatchSite, const QString &item,
                   double weight, const QString &feeName, double factor) const;
    double price14(const QString &sendSite, const QString &dispatchSite, double weight,
                   const QString &feeName, double factor, const QString &sendFinanceCenter,
                   const QString &dispatchFinanceCenter) const;

    // The C table the module calls through. Its functions price with the service that was
    // most recently made current; with none, they raise kv::Error.
    static const KvPriceService *table();
    void makeCurrent();
    static PriceService *current();

private:
    QVector<TariffRow> m_rows;
    QHash<QString, QString> m_siteCenters;
};

} // namespace kv
