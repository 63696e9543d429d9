// The fees of the center windows: the edit window's dispatch fee, the piece deduction, the
// pricer over the host's price service, and the first signature of each waybill.
#include <gtest/gtest.h>

#include "center/CenterFees.h"
#include "data/ClientDataSet.h"
#include "entry/BigGoodsRules.h"
#include "hostapi/HostInterface.h"
#include "module/PriceFunction.h"
#include "support/QtPrinters.h"
#include "support/TestHost.h"

using namespace kvtest;

TEST(CenterFees, EditDispatchFeeIsHalfOfAPositiveBigGoodsFeeOnly)
{
    const struct {
        double bigFee, previous, expected;
    } cases[] = {{25, 7, 12.5}, {0, 7, 7}, {-3, 7, 7}, {0.01, 0, 0.005}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(kv::centerEditDispatchFee(c.bigFee, c.previous), c.expected) << c.bigFee;
}

// The piece count is subtracted only from a positive fee: 50 less 3 pieces is 47. A fee of 0 or -5
// comes back unchanged. A fee of 2 with 3 pieces gives -1, because the result is not held at zero.
TEST(CenterFees, PieceDeductionOnlyForAPositiveFee)
{
    const struct {
        double fee;
        qlonglong pieces;
        double expected;
    } cases[] = {{50, 3, 47}, {0, 3, 0}, {-5, 3, -5}, {2, 3, -1}, {12.5, 1, 11.5}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(kv::lessPieces(c.fee, c.pieces), c.expected) << c.fee << " " << c.pieces;
}

TEST(CenterFees, PricerCallsTheElevenArgumentFormAndRefusesWithoutAService)
{
    // The recorder is static, so it is reset first to keep calls or results from other tests out
    // of the counts below.
    RecordingPriceService::reset();
    RecordingPriceService::result() = 12.345;
    const kv::PriceFunction price(RecordingPriceService::table());
    EXPECT_DOUBLE_EQ(kv::centerFee(price, QStringLiteral("上海浦东网点"), QString(), 81.5, QStringLiteral("大货派件费")), 12.345);
    // The same fee is asked twice and both calls are recorded, so each call reaches the service.
    // The argument checks read the second call.
    EXPECT_DOUBLE_EQ(kv::centerFee(price, QStringLiteral("上海浦东网点"), QString(), 81.5, QStringLiteral("大货派件费")), 12.345);
    ASSERT_EQ(RecordingPriceService::calls().size(), 2);
    const QVariantList &a = RecordingPriceService::calls()[1].args;
    EXPECT_EQ(RecordingPriceService::calls()[1].form, 11);
    EXPECT_EQ(a[0].toString(), QStringLiteral("上海浦东网点"));
    // Index 1 holds the destination site, which was passed as an empty QString.
    EXPECT_FALSE(a[1].isValid()) << "empty text goes as a null pointer";
    // Index 2 is filled with this goods type by centerFee itself, since the caller never passes
    // it.
    EXPECT_EQ(a[2].toString(), QStringLiteral("物品"));
    EXPECT_DOUBLE_EQ(a[3].toDouble(), 81.5);
    EXPECT_FALSE(a[4].isValid());
    EXPECT_EQ(a[5].toString(), QStringLiteral("大货派件费"));
    EXPECT_FALSE(a[6].isValid());
    EXPECT_FALSE(a[7].isValid());
    EXPECT_EQ(a[8].toString(), QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(a[9].toDouble(), 1.0);
    EXPECT_FALSE(a[10].isValid());

    // A record's three fees, each asked under its own name and returned in its own place.
    RecordingPriceService::resultByFee() = {{QStringLiteral("中心大货费"), 1.5},
                                            {QStringLiteral("大货费"), 2.5},
                                            {QStringLiteral("大货派件费"), 3.5}};
    // fees11 takes a list of fee names and returns one value per name, in the same order as the
    // names.
    const auto fees = price.fees11(QStringLiteral("上海浦东网点"), QStringLiteral("北京朝阳网点"), QStringLiteral("物品"), 81.5,
                                   {kv::CenterFeeNames::kCenterFee, kv::CenterFeeNames::kBigGoodsFee,
                                    kv::CenterFeeNames::kDispatchFee});
    ASSERT_EQ(fees.size(), 3);
    EXPECT_DOUBLE_EQ(fees[0], 1.5);
    EXPECT_DOUBLE_EQ(fees[1], 2.5);
    EXPECT_DOUBLE_EQ(fees[2], 3.5);
    // The per-fee results are reset here so the copied table below starts from a clean recorder.
    RecordingPriceService::reset();

    EXPECT_FALSE(kv::canPrice(nullptr));
    // The table is copied and only its eleven-argument entry is cleared, so every other entry of
    // the service is still present.
    KvPriceService without11 = *RecordingPriceService::table();
    without11.price11 = nullptr;
    const kv::PriceFunction only14(&without11);
    // A service counts as able to price only when it has the eleven-argument entry, whatever else
    // it offers.
    EXPECT_FALSE(kv::canPrice(&only14));
    EXPECT_THROW(kv::centerFee(only14, QStringLiteral("a"), QStringLiteral("b"), 1, QStringLiteral("大货费")), kv::Error);
}

TEST(CenterFees, SignSitesFindTheFirstSignatureOfAWaybillAndKeepItWhenTheListChanges)
{
    kv::ClientDataSet list;
    list.createDataSet({{QStringLiteral("BILL_CODE"), kv::FieldType::String, 20},
                        {QStringLiteral("SRECORD_SITE"), kv::FieldType::String, 30}});
    const auto sign = [&](const QVariant &code, const QVariant &site) {
        list.append();
        list.field(0)->setValue(code);
        list.field(1)->setValue(site);
        list.post();
    };
    // Enough waybills that they share slots of the table, each signed once, and a few cases.
    for (int i = 0; i < 3000; ++i)
        sign(QStringLiteral("66%1").arg(i, 10, 10, QLatin1Char('0')), QStringLiteral("网点%1").arg(i % 7));
    // Code 660000000005 is the waybill the loop signed at i = 5.
    sign(QStringLiteral("660000000005"), QStringLiteral("后签网点")); // signed again: the first stays
    sign(QStringLiteral("770000000001"), QVariant());                  // signed, no site recorded
    // An empty waybill code is stored like any other code and can be found under an empty key.
    sign(QStringLiteral(""), QStringLiteral("空单号"));
    const kv::SignSites signs(list);
    // There are 3000 looped codes, plus the code with no site, plus the empty code, which gives
    // 3002. The repeated 660000000005 adds no entry.
    EXPECT_EQ(signs.size(), 3002);
    for (int i = 0; i < 3000; ++i) {
        // The codes are "66" followed by i padded to ten digits, so i = 5 gives 660000000005.
        const QString *site = signs.find(QStringLiteral("66%1").arg(i, 10, 10, QLatin1Char('0')));
        ASSERT_TRUE(site) << i;
        ASSERT_EQ(*site, QStringLiteral("网点%1").arg(i % 7)) << i;
    }
    ASSERT_TRUE(signs.find(QStringLiteral("770000000001")));
    // A signature with a null site is still found, and its site reads as an empty string.
    EXPECT_TRUE(signs.find(QStringLiteral("770000000001"))->isEmpty());
    EXPECT_EQ(*signs.find(QString()), QStringLiteral("空单号"));
    EXPECT_FALSE(signs.find(QStringLiteral("660000003000")));
    EXPECT_FALSE(signs.find(QStringLiteral("66000000000"))); // a prefix is not the waybill
    // A default-constructed SignSites has no entries, so every lookup returns null.
    EXPECT_FALSE(kv::SignSites().find(QStringLiteral("660000000001")));

    // The run keeps what the list held when it began.
    list.first();
    // The first row's site is changed and the list is closed after SignSites was built. The
    // lookups below show that SignSites keeps its own copy of the sites.
    list.edit();
    list.field(1)->setAsString(QStringLiteral("改后网点"));
    list.post();
    list.close();
    EXPECT_EQ(*signs.find(QStringLiteral("660000000000")), QStringLiteral("网点0"));
    EXPECT_EQ(*signs.find(QStringLiteral("660000000005")), QStringLiteral("网点5"));
}
