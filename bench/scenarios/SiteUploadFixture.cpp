/*
 * Builds the shared data of the site-upload scenarios: a fixed two-function price table, a
 * 400-site network, records written straight into an encrypted staging store, and transit scans
 * and signatures seeded on the server. The staged records refer only to sites 0 to 399, so they
 * all resolve against the site list. The waybill numbers come from codeOf throughout, which ties
 * each scan and signature to a staged record. A scenario normally builds the site list and stages
 * the records before opening its window, and seeds the server within its own transaction.
 */
#include "SiteUploadFixture.h"


#include "data/ClientDataSet.h"
#include "entry/BigGoodsRules.h"
#include "entry/BigGoodsStaging.h"
#include "entry/ufrm_biggoodInput.h"
#include "hostapi/HostInterface.h"
#include "module/PriceFunction.h"
#include "server/ServerConnection.h"
#include "server/ServerTransaction.h"
#include "staging/StagingDatabase.h"
#include "staging/StagingQuery.h"

namespace {

extern "C" double benchPrice11(const char *, const char *, const char *, double weight, const char *,
                               const char *, const char *, const char *, const char *, double, const char *)
{
    // A fee for any first-form call, e.g. weight 100 gives 5 + 80 = 85; stageRecords writes the
    // same formula, so a re-check reproduces the staged fees.
    return 5.0 + weight * 0.8;
}
extern "C" double benchPrice14(const char *, const char *, const char *, const char *, double weight,
                               const char *, const char *, const char *, const char *, const char *, double,
                               const char *, const char *, const char *)
{
    return weight;
}
// The price11 entry goes first and the price14 entry second, in the order the service's fields
// take them.
const KvPriceService kPrices{benchPrice11, benchPrice14};

} // namespace

namespace kvbench::siteupload {

const KvPriceService &prices() { return kPrices; }

// The prefix followed by i padded to ten digits, e.g. 42 gives 880000000042; distinct i always
// give distinct codes.
QString codeOf(int i) { return QStringLiteral("88%1").arg(i, 10, 10, QLatin1Char('0')); }

std::unique_ptr<kv::ClientDataSet> siteList()
{
    auto ds = std::make_unique<kv::ClientDataSet>();
    ds->createDataSet({{QStringLiteral("SITE_NAME"), kv::FieldType::String, 30},
                       {QStringLiteral("SITE_CODE"), kv::FieldType::String, 10},
                       {QStringLiteral("type"), kv::FieldType::String, 20},
                       {QStringLiteral("SUPERIOR_SITE"), kv::FieldType::String, 30},
                       {QStringLiteral("SUPERIOR_FINANCE_CENTER"), kv::FieldType::String, 30}});
    for (int i = 0; i < 400; ++i) {
        ds->append();
        // Every third site (i % 3 == 2) is second level, with site i − 2 as its superior, e.g.
        // site 5 under site 3.
        const bool second = i % 3 == 2;
        ds->field(0)->setValue(QStringLiteral("网点%1").arg(i));
        ds->field(1)->setValue(QString::number(10000 + i));
        ds->field(2)->setValue(second ? QStringLiteral("二级网点") : QStringLiteral("一级网点"));
        ds->field(3)->setValue(second ? QStringLiteral("网点%1").arg(i - 2) : QString());
        ds->field(4)->setValue(QStringLiteral("财务中心%1").arg(i % 12));
        ds->post();
    }
    // Run once after all the appends, so the list holds the rows as its data rather than as
    // pending inserts.
    ds->mergeChangeLog();
    return ds;
}

void stageRecords(const QString &file, int count)
{
    kv::StagingDatabase db(file, kv::stagingPasswordSetting());
    kv::BigGoodsStaging::prepareSiteTable(db);
    kv::StagingDatabase::Transaction tx(db);
    kv::StagingDatabase::Statement ins(
        db, QStringLiteral("insert into TAB_BIG_GOODS (BILL_CODE, SEND_DATE, WEIGHT, PIECE_NUMBER, ACCEPT_ADDRESS, "
                           "DISPATCH_SITE, SEND_SITE, REGISTER_MAN, SEND_FINANCE_CENTER, DISPATCH_FINANCE_CENTER, "
                           "DISPATCH_UNDERLING_SITE, DISPATCH_FEE, BIG_GOODS_FEE, REGISTER_DATE, REGISTER_SITE, REMARK, "
                           "DISPATCH_POUNDAGE, SEND_POUNDAGE, CENTER_ACCEPT_FEE, Big_Goods_Type) "
                           "values (?,?,?,1,?,?,?,?,?,?,?,0,?,?,?,' ',0,0,?,?)"));
    for (int i = 0; i < count; ++i) {
        // Sites 3 to 399, all within the 400 of siteList; a second-level site is booked under its
        // superior, e.g. i = 2 gives site 5, dispatch site 3, finance center 3.
        const int site = 3 + i % 397;
        const bool second = site % 3 == 2;
        const double weight = 81.0 + i % 40;
        // The values follow the insert's placeholders in order; odd records carry the
        // price-service fee and even ones a fixed 50.
        const QVariantList v{codeOf(i), QStringLiteral("2026-12-12 09:00:00"), weight,
                             QStringLiteral("浦东大道%1号").arg(i),
                             QStringLiteral("网点%1").arg(second ? site - 2 : site), QStringLiteral("网点0"),
                             QStringLiteral("王建国"), QStringLiteral("财务中心0"),
                             QStringLiteral("财务中心%1").arg((second ? site - 2 : site) % 12),
                             QStringLiteral("网点%1").arg(site), i % 2 ? 5.0 + weight * 0.8 : 50.0,
                             QStringLiteral("2026-12-12 09:00:00"), QStringLiteral("网点0"), 5.0 + weight * 0.8,
                             i % 2 ? QStringLiteral("超重") : QStringLiteral("超长")};
        for (int b = 0; b < v.size(); ++b)
            ins.bind(b + 1, v[b]);
        ins.step();
        // Reset after each step so that one prepared statement serves every row of the single
        // transaction.
        ins.reset();
    }
    tx.commit();
}

void seedScansAndSignatures(kv::ServerConnection &server)
{
    kv::ServerTransaction tx(server);
    // Every 7th code gets a scan (1,429 of 10,000) and every 101st gets a signature (100), signed
    // at the same site the record's underling site names.
    for (int i = 0; i < kRecords; i += 7)
        server.execute(QStringLiteral("insert into TAB_SCAN_COME (BILL_CODE, SCAN_DATE, SCAN_SITE) values (?, ?, ?)"),
                       {codeOf(i), QStringLiteral("2026-12-12 10:00:00"), QStringLiteral("上海分拨中心")});
    for (int i = 0; i < kRecords; i += 101)
        server.execute(QStringLiteral("insert into TAB_SIGN (BILL_CODE, SIGN_DATE, RECORD_SITE) values (?, ?, ?)"),
                       {codeOf(i), QStringLiteral("2026-12-12 11:00:00"), QStringLiteral("网点%1").arg(3 + i % 397)});
    tx.commit();
}

} // namespace kvbench::siteupload
