// The collation text columns sort in: pinyin for Chinese, digits and case, nulls, the locale.
#include <gtest/gtest.h>

#include "../ui/UiFixtures.h"
#include "data/TextCollation.h"

using namespace uitest;

namespace {

TEST(TextCollation, ChineseSortsByPinyinNotByCodePoint)
{
    // 宝 (bao) < 嘉 (jia) < 浦 (pu), though 嘉 < 宝 < 浦 by code point.
    const std::vector<QString> texts{QStringLiteral("上海浦东新区"), QStringLiteral("上海嘉定区"), QStringLiteral("上海宝山区"),
                                     QStringLiteral("上海嘉定区"), QStringLiteral("北京朝阳网点")};
    const std::vector<QStringView> views(texts.begin(), texts.end());
    EXPECT_EQ(kv::collationRanks(views, false), (std::vector<int>{3, 2, 1, 2, 0}));
    EXPECT_LT(kv::collateTexts(u"上海宝山区", u"上海嘉定区", false), 0);
}

TEST(TextCollation, DigitTextsAndCaseFollowTheCollation)
{
    const std::vector<QString> codes{QStringLiteral("880000000010"), QStringLiteral("88000000009"), QStringLiteral("1"),
                                     QString()};
    EXPECT_EQ(kv::collationRanks({codes.begin(), codes.end()}, false), (std::vector<int>{2, 3, 1, 0}));
    const std::vector<QString> mixed{QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("a")};
    // Ignoring case, "A" and "a" are one text.
    const std::vector<int> ci = kv::collationRanks({mixed.begin(), mixed.end()}, true);
    EXPECT_EQ(ci[1], ci[2]);
    EXPECT_GT(ci[0], ci[1]);
    // With case, a and A stay apart but both before b, unlike code points (A < b < a).
    const std::vector<int> cs = kv::collationRanks({mixed.begin(), mixed.end()}, false);
    EXPECT_NE(cs[1], cs[2]);
    EXPECT_GT(cs[0], std::max(cs[1], cs[2]));
}

TEST(TextCollation, GridSortsAndPlacesNewRowsInTheSameOrder)
{
    auto ds = goods({{"1", "上海浦东新区", 1, 1, ""},
                     {"2", "上海嘉定区", 5, 1, ""},
                     {"3", "上海宝山区", 3, 1, ""},
                     {"4", "上海嘉定区", 2, 1, ""}});
    ds->setSortKeys({{1, false, false}, {2, false, false}});
    EXPECT_EQ(bills(*ds), (QStringList{"3", "4", "2", "1"}));
    ds->setSortKeys({{1, true, false}});
    EXPECT_EQ(bills(*ds), (QStringList{"1", "2", "4", "3"}));
    // More keys than the inline sort carries: the same collation.
    ds->setSortKeys({{1, false, false}, {3, false, false}, {5, false, false}, {2, true, false}});
    EXPECT_EQ(bills(*ds), (QStringList{"3", "2", "4", "1"}));
    // A row posted into the sorted view takes its place by the same collation.
    ds->setSortKeys({{1, false, false}});
    ds->append();
    ds->fieldByName(QStringLiteral("BILL_CODE"))->setAsString(QStringLiteral("5"));
    ds->fieldByName(QStringLiteral("DISPATCH_SITE"))->setAsString(QStringLiteral("上海金山区")); // jin
    ds->post();
    EXPECT_EQ(bills(*ds), (QStringList{"3", "2", "4", "5", "1"}));
}

TEST(TextCollation, NullsComeFirstAscendingAndLastDescending)
{
    auto ds = goods({{"1", "", 1, 1, "1"}, {"2", "上海", 2, 1, ""}, {"3", "北京", 3, 1, "0"}, {"4", "", 4, 1, ""}});
    ds->setSortKeys({{4, false, false}, {2, true, false}});
    EXPECT_EQ(bills(*ds), (QStringList{"4", "2", "3", "1"}));
    ds->setSortKeys({{4, true, false}, {2, false, false}});
    EXPECT_EQ(bills(*ds), (QStringList{"1", "3", "2", "4"}));
    ds->setSortKeys({{1, true, false}, {0, false, false}});
    EXPECT_EQ(bills(*ds), (QStringList{"2", "3", "1", "4"}));
}

TEST(TextCollation, TheLocaleCanBeSetAndChineseIsTheDefault)
{
    EXPECT_EQ(kv::textCollationLocale().language(), QLocale::Chinese);
    kv::setTextCollationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_LT(kv::collateTexts(u"apple", u"Banana", false), 0);
    kv::setTextCollationLocale(QLocale(QLocale::Chinese, QLocale::China));
    EXPECT_LT(kv::collateTexts(u"上海宝山区", u"上海嘉定区", false), 0);
}

} // namespace
