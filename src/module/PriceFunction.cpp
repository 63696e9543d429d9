/*
 * Wraps the host's pricing service, whose address arrives as decimal text. It refuses a null
 * service and rejects text that is not a nonzero whole number. Each call converts its string
 * arguments to GBK bytes through one cache scope held for the whole call. It then calls the 11- or
 * 14-argument entry, and raises kv::Error when that entry is absent. The fee helpers fill the
 * arguments they do not take with fixed values.
 */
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

// The constructor converts "1" to GBK once, so call11 can pass it without a scope of its own.
PriceFunction::PriceFunction(const KvPriceService *service)
    : m_service(service), m_gbk(kCachedTexts), m_one(toGbk(QStringLiteral("1")))
{
    if (!service)
        throw Error(noPriceFunction());
}

bool PriceFunction::offers11() const { return m_service->price11 != nullptr; }

PriceFunction PriceFunction::fromAddressText(const QString &decimal)
{
    bool ok = false;
    // Surrounding blanks are trimmed and base 10 is required, so " 140 " gives 140. Hexadecimal or
    // signed text fails the parse.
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
    // When the host has no "CalcPrice" value, GlobalValue returns empty text, which fails the
    // parse and raises the integer error.
    return fromAddressText(GlobalValue(QStringLiteral("CalcPrice")));
}

double PriceFunction::price11(const QString &a1, const QString &a2, const QString &a3, double a4,
                              const QString &a5, const QString &a6, const QString &a7,
                              const QString &a8, const QString &a9, double a10,
                              const QString &a11) const
{
    if (!m_service->price11)
        throw Error(noPriceFunction());
    // The converted bytes of every argument are taken inside this scope and passed while it is
    // still alive.
    GbkCache::Scope gbk(m_gbk);
    return m_service->price11(gbk.bytes(a1), gbk.bytes(a2), gbk.bytes(a3), a4, gbk.bytes(a5), gbk.bytes(a6),
                              gbk.bytes(a7), gbk.bytes(a8), gbk.bytes(a9), a10, gbk.bytes(a11));
}

double PriceFunction::price14(const QString &a1, const QString &a2, const QString &a3,
                              const QString &a4, double a5, const QString &a6, const QString &a7,
                              const QString &a8, const QString &a9, const QString &a10, double a11,
                              const QString &a12, const QString &a13, const QString &a14) const
{
    if (!m_service->price14)
        throw Error(noPriceFunction());
    GbkCache::Scope gbk(m_gbk);
    return m_service->price14(gbk.bytes(a1), gbk.bytes(a2), gbk.bytes(a3), gbk.bytes(a4), a5, gbk.bytes(a6),
                              gbk.bytes(a7), gbk.bytes(a8), gbk.bytes(a9), gbk.bytes(a10), a11,
                              gbk.bytes(a12), gbk.bytes(a13), gbk.bytes(a14));
}

// The caller supplies already-converted bytes. Arguments 5, 7, 8 and 11 are passed as null,
// argument 9 as "1" in GBK, and argument 10 as 1.0.
double PriceFunction::call11(const char *send, const char *dispatch, const char *arg3, double weight,
                             const char *arg6) const
{
    if (!m_service->price11)
        throw Error(noPriceFunction());
    return m_service->price11(send, dispatch, arg3, weight, nullptr, arg6, nullptr, nullptr, m_one.constData(),
                              1.0, nullptr);
}

double PriceFunction::fee11(const QString &sendSite, const QString &dispatchSite,
                            const QString &arg3, double weight, const QString &arg6) const
{
    GbkCache::Scope gbk(m_gbk);
    return call11(gbk.bytes(sendSite), gbk.bytes(dispatchSite), gbk.bytes(arg3), weight, gbk.bytes(arg6));
}

// The three shared arguments are converted once, then the entry is called once per arg6, in order.
// Two names give two fees; up to four are held without a heap allocation.
QVarLengthArray<double, 4> PriceFunction::fees11(const QString &sendSite, const QString &dispatchSite,
                                                 const QString &arg3, double weight,
                                                 std::initializer_list<QString> arg6s) const
{
    GbkCache::Scope gbk(m_gbk);
    const char *send = gbk.bytes(sendSite), *dispatch = gbk.bytes(dispatchSite), *item = gbk.bytes(arg3);
    QVarLengthArray<double, 4> out;
    for (const QString &arg6 : arg6s)
        out.append(call11(send, dispatch, item, weight, gbk.bytes(arg6)));
    return out;
}

// The 14-argument entry gets fixed values: empty second and eighth/ninth arguments, "物品" as the
// item, "班车" as argument 6, "1" and 1.0 as arguments 10 and 11.
double PriceFunction::fee14(const QString &sendSite, const QString &dispatchSite, double weight,
                            const QString &feeName, const QString &sendFinanceCenter,
                            const QString &dispatchFinanceCenter, const QString &sendDate) const
{
    return price14(sendSite, QString(), dispatchSite, QStringLiteral("物品"), weight,
                   QStringLiteral("班车"), feeName, QString(), QString(), QStringLiteral("1"), 1.0,
                   sendFinanceCenter, dispatchFinanceCenter, sendDate);
}

} // namespace kv
