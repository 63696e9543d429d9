#include "module/PriceFunction.h"

#include <QByteArray>

#include "data/FieldDef.h"
#include "hostapi/HostInterface.h"
#include "module/HostContext.h"
#include "util/Error.h"
#include "util/Gbk.h"

namespace kv {

namespace {

QString noPriceFunction() { return QStringLiteral("宿主程序没有提供计价函数！"); }

} // namespace

PriceFunction::PriceFunction(const KvPriceService *service) : m_service(service), m_gbk(kCachedTexts)
{
    if (!service)
        throw Error(noPriceFunction());
}

const char *PriceFunction::gbk(const QString &text) const { return m_gbk.bytes(text); }

PriceFunction PriceFunction::fromAddressText(const QString &decimal)
{
    bool ok = false;
    const qulonglong address = decimal.trimmed().toULongLong(&ok, 10);
    if (!ok)
        throw Error(notAnIntegerText(decimal));
    // A whole number that cannot be an address would crash the first call; refuse it here,
    // where the window's creation handler reports it.
    if (address == 0)
        throw Error(noPriceFunction());
    return PriceFunction(reinterpret_cast<const KvPriceService *>(quintptr(address)));
}

PriceFunction PriceFunction::fromHost()
{
    return fromAddressText(GlobalValue(QStringLiteral("CalcPrice")));
}

double PriceFunction::price11(const QString &a1, const QString &a2, const QString &a3, double a4,
                              const QString &a5, const QString &a6, const QString &a7,
                              const QString &a8, const QString &a9, double a10,
                              const QString &a11) const
{
    if (!m_service->price11)
        throw Error(noPriceFunction());
    // Each argument's bytes stay valid while the others are looked up (see GbkCache).
    const char *t1 = gbk(a1), *t2 = gbk(a2), *t3 = gbk(a3), *t5 = gbk(a5), *t6 = gbk(a6), *t7 = gbk(a7),
               *t8 = gbk(a8), *t9 = gbk(a9), *t11 = gbk(a11);
    return m_service->price11(t1, t2, t3, a4, t5, t6, t7, t8, t9, a10, t11);
}

double PriceFunction::price14(const QString &a1, const QString &a2, const QString &a3,
                              const QString &a4, double a5, const QString &a6, const QString &a7,
                              const QString &a8, const QString &a9, const QString &a10, double a11,
                              const QString &a12, const QString &a13, const QString &a14) const
{
    if (!m_service->price14)
        throw Error(noPriceFunction());
    const char *t1 = gbk(a1), *t2 = gbk(a2), *t3 = gbk(a3), *t4 = gbk(a4), *t6 = gbk(a6), *t7 = gbk(a7),
               *t8 = gbk(a8), *t9 = gbk(a9), *t10 = gbk(a10), *t12 = gbk(a12), *t13 = gbk(a13), *t14 = gbk(a14);
    return m_service->price14(t1, t2, t3, t4, a5, t6, t7, t8, t9, t10, a11, t12, t13, t14);
}

double PriceFunction::fee11(const QString &sendSite, const QString &dispatchSite,
                            const QString &arg3, double weight, const QString &arg6) const
{
    return price11(sendSite, dispatchSite, arg3, weight, QString(), arg6, QString(), QString(),
                   QStringLiteral("1"), 1.0, QString());
}

double PriceFunction::fee14(const QString &sendSite, const QString &dispatchSite, double weight,
                            const QString &feeName, const QString &sendFinanceCenter,
                            const QString &dispatchFinanceCenter, const QString &sendDate) const
{
    return price14(sendSite, QString(), dispatchSite, QStringLiteral("物品"), weight,
                   QStringLiteral("班车"), feeName, QString(), QString(), QStringLiteral("1"), 1.0,
                   sendFinanceCenter, dispatchFinanceCenter, sendDate);
}

} // namespace kv
