// Batch accounting over 100,000 listed records against 5,000 sites, as the batch accounting
// window runs it: the sign list read into a lookup, every record marked and posted through the
// window's before-post rules (settlement site, finance center, modifier, three fees through the
// host's tariff-driven price service). The reference only calls the same price service the same
// number of times (three per record) with the same arguments, prepared before its clock starts.
#include <QByteArray>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <sys/resource.h>
#include <utility>
#include <vector>

#include "DemoNetwork.h"
#include "PriceService.h"
#include "Scenario.h"
#include "center/BatchAccounting.h"
#include "center/CenterFees.h"
#include "data/ClientDataSet.h"
#include "entry/BigGoodsRules.h"
#include "module/PriceFunction.h"
#include "util/Error.h"
#include "util/Gbk.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kSites = 5000;

const QVector<QString> &centers()
{
    static const QVector<QString> c{QStringLiteral("上海财务中心"), QStringLiteral("杭州财务中心"),
                                    QStringLiteral("南京财务中心"), QStringLiteral("苏州财务中心"),
                                    QStringLiteral("温州财务中心"), QStringLiteral("合肥财务中心"),
                                    QStringLiteral("福州财务中心"), QStringLiteral("南昌财务中心")};
    return c;
}

QString siteName(int i) { return QStringLiteral("网点%1").arg(i, 4, 10, QLatin1Char('0')); }
// Every third site is a second-level site under the site before it.
bool secondLevel(int i) { return i % 3 == 2; }
QString financeCenterOf(int i) { return centers()[(secondLevel(i) ? i - 1 : i) % centers().size()]; }
QString settlementSite(int i) { return secondLevel(i) ? siteName(i - 1) : siteName(i); }

kv::FieldDefs siteDefs()
{
    using kv::FieldType;
    return {{QStringLiteral("SITE_NAME"), FieldType::String, 30}, {QStringLiteral("SITE_CODE"), FieldType::String, 10},
            {QStringLiteral("type"), FieldType::String, 20}, {QStringLiteral("SUPERIOR_SITE"), FieldType::String, 30},
            {QStringLiteral("SUPERIOR_FINANCE_CENTER"), FieldType::String, 30}};
}

kv::FieldDefs recordDefs()
{
    using kv::FieldType;
    const auto s = [](const char *n, int size) { return kv::FieldDef{QString::fromLatin1(n), FieldType::String, size}; };
    const auto f = [](const char *n, FieldType t) { return kv::FieldDef{QString::fromLatin1(n), t, 0}; };
    return {s("BILL_CODE", 20), f("SEND_DATE", FieldType::DateTime), f("WEIGHT", FieldType::Float),
            f("PIECE_NUMBER", FieldType::Integer), s("ACCEPT_ADDRESS", 100), s("DISPATCH_SITE", 30),
            s("SEND_SITE", 30), s("REGISTER_MAN", 30), s("SEND_FINANCE_CENTER", 30),
            s("DISPATCH_FINANCE_CENTER", 30), s("DISPATCH_UNDERLING_SITE", 30), f("DISPATCH_FEE", FieldType::Float),
            f("BIG_GOODS_FEE", FieldType::Float), f("SAVE_DATE", FieldType::DateTime),
            f("REGISTER_DATE", FieldType::DateTime), s("REGISTER_SITE", 30), s("REMARK", 100),
            f("DISPATCH_POUNDAGE", FieldType::Float), f("SEND_POUNDAGE", FieldType::Float),
            f("CENTER_ACCEPT_FEE", FieldType::Float), f("BILL_CODE_SUB", FieldType::Memo),
            f("BL_RECORD_AUDITOR", FieldType::Integer), s("BIG_GOODS_TYPE", 10), s("MODIFIER", 30),
            s("MODIFIER_CODE", 30), s("MODIFY_SITE", 30)};
}

struct Listed {
    QString code;
    QString sendSite;
    int signer; // site index of the signature
    double weight;
    qlonglong pieces;
};

QVector<Listed> listedRecords()
{
    QVector<Listed> out;
    out.reserve(kRecords);
    quint32 seed = 4242;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < kRecords; ++i) {
        const quint32 a = next() >> 8, b = next() >> 8;
        out.append({QStringLiteral("66%1").arg(i, 10, 10, QLatin1Char('0')), siteName(int(b % kSites)),
                    int(a % kSites), 30.5 + (a % 30000) / 100.0, qlonglong(1 + b % 4)});
    }
    return out;
}

// The rows as the main query returns them: not posted, dispatch site still the one registered.
QVector<kv::Row> queryRows(const QVector<Listed> &listed)
{
    QVector<kv::Row> rows;
    rows.reserve(listed.size());
    const QDateTime sent(QDate(2026, 12, 1), QTime(9, 0));
    const QString blank = QStringLiteral(" ");
    for (const Listed &l : listed)
        rows.append({l.code, sent, l.weight, l.pieces, blank, siteName(0), l.sendSite, QStringLiteral("张三"),
                     centers()[0], centers()[0], siteName(0), 0.0, 0.0, sent, sent, l.sendSite, blank, 0.0, 0.0,
                     0.0, QVariant(), QVariant(), QStringLiteral("超重"), QVariant(), QVariant(), QVariant()});
    return rows;
}

// CPU time of this thread, in seconds, of one call of fn, and the page faults it took (how much
// fresh memory the work asked the system for). CPU time of the thread measures the work itself,
// where wall time would also count the other processes that ran meanwhile.
struct CpuTaken {
    double seconds = 0;
    long minorFaults = 0;
};

CpuTaken cpuOf(const std::function<void()> &fn)
{
    const auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    const auto faults = [] {
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        return long(u.ru_minflt);
    };
    const long faultsBefore = faults();
    const double start = now();
    fn();
    return {now() - start, faults() - faultsBefore};
}

// Ours and the reference are timed in pairs, one right after the other: the machine the
// scenarios run on is shared and changes speed for seconds at a time, so two sides timed in
// separate blocks can each fall in another state, and their ratio then says nothing about the
// work. Each pair is timed under one state; the scenario's ratio is the median of the pairs'.
struct TimedPair {
    CpuTaken ours, reference;
    double ratio() const { return ours.seconds / reference.seconds; }
};

std::vector<TimedPair> measurePairs(int pairs, const std::function<void()> &setup, const std::function<void()> &ours,
                                    const std::function<void()> &reference)
{
    std::vector<TimedPair> timed;
    for (int i = 0; i < pairs; ++i) {
        setup();
        const CpuTaken o = cpuOf(ours);
        timed.push_back({o, cpuOf(reference)});
    }
    std::sort(timed.begin(), timed.end(), [](const TimedPair &a, const TimedPair &b) { return a.ratio() < b.ratio(); });
    return timed;
}

class LocalRows : public kv::ClientDataSet {
public:
    void load(const kv::FieldDefs &defs, QVector<kv::Row> rows)
    {
        createDataSet(defs);
        openWith(defs, std::move(rows));
    }
};

double accounting100k()
{
    // --- the host side: 5,000 sites, the tariff, the price service
    QVector<kv::Row> siteRows;
    QHash<QString, QString> siteCenters;
    for (int i = 0; i < kSites; ++i) {
        siteRows.append({siteName(i), QString::number(100000 + i),
                         secondLevel(i) ? QStringLiteral("二级网点") : QStringLiteral("一级网点"),
                         secondLevel(i) ? QVariant(siteName(i - 1)) : QVariant(), financeCenterOf(i)});
        siteCenters.insert(siteName(i), financeCenterOf(i));
    }
    LocalRows allSites;
    allSites.load(siteDefs(), siteRows);
    const kv::SiteDirectory sites(allSites);
    kv::PriceService service;
    service.setTariff(kv::DemoNetwork::tariff());
    service.setSiteFinanceCenters(siteCenters);
    service.makeCurrent();
    const kv::PriceFunction price(kv::PriceService::table());
    const kv::ModifierStamp stamp{QStringLiteral("王建国"), QStringLiteral("0210101"), QStringLiteral("上海分拨中心")};

    const QVector<Listed> listed = listedRecords();
    QVector<kv::Row> signRows;
    signRows.reserve(kRecords);
    for (const Listed &l : listed)
        signRows.append({l.code, siteName(l.signer)});
    LocalRows sign;
    sign.load({{QStringLiteral("BILL_CODE"), kv::FieldType::String, 20},
               {QStringLiteral("SRECORD_SITE"), kv::FieldType::String, 30}},
              signRows);

    // --- ours
    std::unique_ptr<LocalRows> query;
    std::unique_ptr<kv::PriceFunction> pricer; // fresh each run, as a window opened for it
    kv::AccountingRules rules;
    kv::AccountingTally tally;
    const auto setup = [&] {
        query.reset(); // the previous run's rows go before the next are read
        query = std::make_unique<LocalRows>();
        query->load(recordDefs(), queryRows(listed));
        pricer = std::make_unique<kv::PriceFunction>(price.service());
        query->beforePost = [&](kv::DataSet &ds) {
            if (rules.apply(ds, sites, stamp, pricer.get()))
                kv::abortSilently();
        };
    };
    const auto ours = [&] {
        tally = kv::postSignedRows(*query, kv::SignSites(sign));
        if (tally.posted != kRecords || query->changeCount() != kRecords)
            qFatal("accounting100k: %d posted, %d changed", tally.posted, query->changeCount());
    };

    // --- the reference: the same price calls, arguments prepared
    struct Call {
        QByteArray send, dispatch;
        double weight;
    };
    QVector<Call> calls;
    calls.reserve(kRecords);
    for (const Listed &l : listed)
        calls.append({kv::toGbk(l.sendSite), kv::toGbk(settlementSite(l.signer)), l.weight});
    const QByteArray goods = kv::toGbk(QStringLiteral("物品")), one = kv::toGbk(QStringLiteral("1"));
    const QByteArray fees[] = {kv::toGbk(kv::CenterFeeNames::kCenterFee), kv::toGbk(kv::CenterFeeNames::kBigGoodsFee),
                               kv::toGbk(kv::CenterFeeNames::kDispatchFee)};
    const KvPriceService *table = kv::PriceService::table();
    double sink = 0;
    const auto reference = [&] {
        for (const Call &c : calls)
            for (const QByteArray &fee : fees)
                sink += table->price11(c.send.constData(), c.dispatch.constData(), goods.constData(), c.weight, nullptr,
                                       fee.constData(), nullptr, nullptr, one.constData(), 1.0, nullptr);
    };

    constexpr int kPairs = 5;
    const std::vector<TimedPair> pairs = measurePairs(kPairs, setup, ours, reference);
    const TimedPair &median = pairs[pairs.size() / 2];
    std::fprintf(stderr, "accounting100k: %d pairs (ours/reference s of CPU time, page faults):", kPairs);
    for (const TimedPair &p : pairs)
        std::fprintf(stderr, " %.3f/%.3f (%ld/%ld)", p.ours.seconds, p.reference.seconds, p.ours.minorFaults,
                     p.reference.minorFaults);
    std::fprintf(stderr, "; median pair ours %.3f s, reference %.3f s (%d rows, %d sites, checksum %.0f)\n",
                 median.ours.seconds, median.reference.seconds, kRecords, kSites, sink);
    return median.ratio();
}

kvbench::RegisterScenario reg(QStringLiteral("accounting100k"), accounting100k);

} // namespace
