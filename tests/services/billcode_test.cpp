/*
 * Checks the bill-code rule check, the shared regex object behind it, and the regex wrapper and
 * line splitter it relies on. Each IsCompanyBillCode case runs twice: once silently, once with the
 * message flag on, while a DialogsScope records every dialog. The shared object from billCodeRegEx
 * is expected to stay compiled across numbers under one rule and to lose its compiled pattern when
 * a broken rule follows. The TPerlRegEx tests pin its exact error texts, when it recompiles, its
 * one-based character positions and its empty-match rule.
 */
#include <gtest/gtest.h>

#include "support/QtPrinters.h"
#include "support/RecordingDialogs.h"
#include "services/BillCodeRule.h"
#include "services/BillCodeText.h"
#include "services/PerlRegEx.h"
#include "util/Error.h"

using namespace kv;

namespace {

// name becomes the test-name suffix; accepted is the expected answer for both flag settings.
struct RuleCase {
    const char *name;
    const char *rule;
    const char *number;
    bool accepted;
};

// With the message flag on, a refusal under a working rule shows the message; a missing or
// broken rule refuses silently.
const RuleCase kRuleCases[] = {
    {"anchored_twelve_digits", R"(^\d{12}$)", "123456789012", true},
    {"anchored_thirteen_digits", R"(^\d{12}$)", "1234567890123", false},
    {"unanchored_inside_number", R"(\d{12})", "A1234567890123", true},
    {"empty_match_does_not_count", R"(\d*)", "ABCDEFG", false},
    {"final_cr_ends_a_line", R"(^\d{3}$)", "123\r", true},
    {"chinese_subject", R"(^单\d{2}$)", "单12", true},
    {"bad_pattern", "(", "123456789012", false},
    {"empty_rule", "", "123456789012", false},
};

// For example, "A1234567890123" passes the unanchored rule because twelve digits occur inside it.
// "\d*" on letters finds only an empty match, which is refused. "^\d{3}$" accepts "123\r".
class BillCodeRule : public ::testing::TestWithParam<RuleCase> {};

} // namespace

TEST_P(BillCodeRule, AnswersAndReports)
{
    const RuleCase &c = GetParam();
    const QString rule = QString::fromUtf8(c.rule), number = QString::fromUtf8(c.number);
    kvtest::DialogsScope dialogs;
    EXPECT_EQ(IsCompanyBillCode(number, rule, false), c.accepted);
    EXPECT_TRUE(dialogs->messages.isEmpty());

    EXPECT_EQ(IsCompanyBillCode(number, rule, true), c.accepted);
    // Matches only the two broken rules in the table, "" and "("; any other broken pattern added
    // to the table would be taken as working.
    const bool ruleWorks = !rule.isEmpty() && rule != QLatin1String("(");
    if (c.accepted || !ruleWorks) {
        EXPECT_TRUE(dialogs->messages.isEmpty());
    } else {
        // A refusal under a working rule shows exactly one warning, with a single Ok button.
        ASSERT_EQ(dialogs->messages.size(), 1);
        EXPECT_EQ(dialogs->last().text,
                  QStringLiteral("详细：运单编号\"%1\"不是本公司的单号！").arg(number));
        EXPECT_EQ(dialogs->last().caption, QStringLiteral("单号错误"));
        EXPECT_EQ(dialogs->last().icon, Dialogs::Icon::Warning);
        EXPECT_EQ(dialogs->last().buttons, int(Dialogs::Ok));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BillCodeRule, ::testing::ValuesIn(kRuleCases),
                         [](const auto &info) { return std::string(info.param.name); });

// While the rule stays the same, the same object is returned and stays compiled. A broken rule
// leaves it uncompiled. After releaseBillCodeRegEx none exists until the next call builds one.
TEST(BillCodeRuleObject, KeepsTheCompiledRuleAcrossNumbers)
{
    const QString rule = QStringLiteral(R"(^\d{12}$)");
    ASSERT_TRUE(IsCompanyBillCode(QStringLiteral("123456789012"), rule, false));
    TPerlRegEx *shared = billCodeRegEx();
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(shared->compiled());
    EXPECT_FALSE(IsCompanyBillCode(QStringLiteral("12345"), rule, false));
    EXPECT_EQ(billCodeRegEx(), shared);
    EXPECT_TRUE(shared->compiled());
    // A broken rule after a good one must not keep answering with the old pattern.
    EXPECT_FALSE(IsCompanyBillCode(QStringLiteral("123456789012"), QStringLiteral("["), false));
    EXPECT_FALSE(shared->compiled());
    releaseBillCodeRegEx();
    EXPECT_EQ(billCodeRegEx(), nullptr);
    EXPECT_TRUE(IsCompanyBillCode(QStringLiteral("123456789012"), rule, false));
}

TEST(PerlRegEx, CompileErrorTexts)
{
    TPerlRegEx re;
    re.setSubject(QStringLiteral("123"));
    try {
        re.match();
        FAIL() << "an empty pattern must not match";
    } catch (const Error &e) {
        // This is the message when match is called with no pattern set.
        EXPECT_EQ(e.message(), QStringLiteral("TPerlRegEx.Compile() - Please specify a regular expression in RegEx first"));
    }
    re.setRegEx(QStringLiteral("ab("));
    try {
        re.match();
        FAIL() << "an unclosed group must not compile";
    } catch (const Error &e) {
        // Offset 3 is the end of "ab(", where the group is left open.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("TPerlRegEx.Compile() - Error in regex at offset 3: ")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("parenthesis"))) << e.message().toStdString();
    }
}

// Setting the same text keeps the compiled pattern; new text or new options clear it. "b+" finds
// "bb" in "aBbb"; case-insensitive, it finds "Bbb".
TEST(PerlRegEx, PatternIsRecompiledOnlyWhenItsTextOrOptionsChange)
{
    TPerlRegEx re;
    re.setRegEx(QStringLiteral("b+"));
    re.setSubject(QStringLiteral("aBbb"));
    ASSERT_TRUE(re.match());
    EXPECT_TRUE(re.compiled());
    re.setRegEx(QStringLiteral("b+"));
    EXPECT_TRUE(re.compiled());
    EXPECT_EQ(re.matchedText(), QStringLiteral("bb"));

    re.setOptions(TPerlRegEx::preCaseLess);
    EXPECT_FALSE(re.compiled());
    ASSERT_TRUE(re.match());
    EXPECT_EQ(re.matchedText(), QStringLiteral("Bbb"));

    re.setRegEx(QStringLiteral("c"));
    EXPECT_FALSE(re.compiled());
    EXPECT_FALSE(re.match());
    EXPECT_FALSE(re.foundMatch());
}

// Positions count characters from 1. In "单号12-345", "12" starts at 3 and the whole match spans 6
// characters. The optional second group took no part, so it reports offset 0 and empty text.
// start() is 9 = 3 + 6.
TEST(PerlRegEx, GroupsAreOneBasedCharacterPositions)
{
    TPerlRegEx re;
    re.setRegEx(QStringLiteral(R"((\d+)-(x)?(\d+))"));
    re.setSubject(QStringLiteral("单号12-345"));
    ASSERT_TRUE(re.match());
    EXPECT_EQ(re.groupCount(), 3);
    EXPECT_EQ(re.groupOffset(0), 3);
    EXPECT_EQ(re.groupLength(0), 6);
    EXPECT_EQ(re.group(1), QStringLiteral("12"));
    EXPECT_EQ(re.groupOffset(2), 0); // took no part
    EXPECT_EQ(re.group(2), QString());
    EXPECT_EQ(re.groupOffset(3), 6);
    EXPECT_EQ(re.group(3), QStringLiteral("345"));
    EXPECT_EQ(re.start(), 9);
}

// notEmpty is on by default, so "\d*" on "abc" finds nothing. With it off, an empty match at 1
// counts, and start() moves one step further, to 2.
TEST(PerlRegEx, EmptyMatchCountsOnlyWithoutNotEmpty)
{
    TPerlRegEx re;
    re.setRegEx(QStringLiteral(R"(\d*)"));
    re.setSubject(QStringLiteral("abc"));
    EXPECT_FALSE(re.match());
    re.notEmpty = false;
    ASSERT_TRUE(re.match());
    EXPECT_EQ(re.groupOffset(0), 1);
    EXPECT_EQ(re.groupLength(0), 0);
    EXPECT_EQ(re.start(), 2); // one further past an empty match
}

// "\r\n" counts as one break. A final break ends the last line without starting another, so
// "a\n\n" gives "a" and "", and "\n" gives a single empty line.
TEST(BillCodeLines, FollowEveryKindOfLineBreak)
{
    EXPECT_EQ(billCodeLines(QString()), QStringList());
    EXPECT_EQ(billCodeLines(QStringLiteral("a\r\nb\rc\nd")), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(billCodeLines(QStringLiteral("a\n\n")), QStringList({"a", ""}));
    EXPECT_EQ(billCodeLines(QStringLiteral("\n")), QStringList({""}));
}
