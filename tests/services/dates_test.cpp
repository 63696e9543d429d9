/*
 * Checks the date helpers: CheckDateRange, which returns true when it refuses a range and, with
 * its flag on, shows one warning; serverNowFrom and ServerNow, which take date, hour and minute
 * from the server and the second from the workstation; and day bounds built from the workstation
 * date. Range cases run twice against a DialogsScope, silently and then with messages.
 */
#include <gtest/gtest.h>

#include "support/QtPrinters.h"
#include "support/RecordingDialogs.h"
#include "support/TestHost.h"
#include "services/DateServices.h"
#include "util/Error.h"

using namespace kv;

namespace {

// A null message marks an accepted range; days is the longest span allowed.
struct RangeCase {
    const char *name;
    const char *start;
    const char *end;
    int days;
    const char *message; // nullptr: accepted
    const char *caption;
};

// For example, 2024-01-01 to 2024-02-02 is exactly 32 days and passes, but one second more is
// refused. 0.9 s over passes because fractions of a second are dropped. An unreadable end gives
// the format message, not a span message.
const RangeCase kRangeCases[] = {
    {"three_days_exactly", "2024-03-01 00:00:00", "2024-03-04 00:00:00", 3, nullptr, nullptr},
    {"three_days_and_a_second", "2024-03-01 00:00:00", "2024-03-04 00:00:01", 3,
     "详细：结束日期不能超过开始日期\"3\"天！", "日期时间错误"},
    {"thirty_two_days_exactly", "2024-01-01 00:00:00", "2024-02-02 00:00:00", 32, nullptr, nullptr},
    {"thirty_two_days_and_a_second", "2024-01-01 00:00:00", "2024-02-02 00:00:01", 32,
     "详细：结束日期不能超过开始日期\"32\"天！", "日期时间错误"},
    {"fraction_of_a_second_over_is_dropped", "2024-01-01 00:00:00", "2024-02-02 00:00:00.900", 32, nullptr, nullptr},
    {"same_moment", "2024-03-01 08:00:00", "2024-03-01 08:00:00", 3, nullptr, nullptr},
    {"end_a_second_early", "2024-03-01 00:00:01", "2024-03-01 00:00:00", 3,
     "详细：结束日期不能比开始日期还早！", "日期时间错误"},
    {"empty_start", "", "2024-03-01 00:00:00", 3, "详细：您所输入的日期时间错误！", "日期时间格式"},
    {"no_such_day", "2024-02-30 00:00:00", "2024-03-01 00:00:00", 3, "详细：您所输入的日期时间错误！",
     "日期时间格式"},
    {"bad_end_before_span", "2024-03-01 00:00:00", "tomorrow", 3, "详细：您所输入的日期时间错误！", "日期时间格式"},
};

class DateRange : public ::testing::TestWithParam<RangeCase> {};

} // namespace

TEST_P(DateRange, AnswersAndReports)
{
    const RangeCase &c = GetParam();
    const QString start = QString::fromUtf8(c.start), end = QString::fromUtf8(c.end);
    // The function's result means "refused", so it equals whether a message is expected.
    const bool refused = c.message != nullptr;
    kvtest::DialogsScope dialogs;

    EXPECT_EQ(CheckDateRange(start, end, c.days, false), refused);
    EXPECT_TRUE(dialogs->messages.isEmpty());

    EXPECT_EQ(CheckDateRange(start, end, c.days, true), refused);
    if (!refused) {
        EXPECT_TRUE(dialogs->messages.isEmpty());
        return;
    }
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_EQ(dialogs->last().text, QString::fromUtf8(c.message));
    EXPECT_EQ(dialogs->last().caption, QString::fromUtf8(c.caption));
    EXPECT_EQ(dialogs->last().icon, Dialogs::Icon::Warning);
    EXPECT_EQ(dialogs->last().buttons, int(Dialogs::Ok));
}

INSTANTIATE_TEST_SUITE_P(Cases, DateRange, ::testing::ValuesIn(kRangeCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ServerNow, TakesTheServerMinuteAndTheWorkstationSecond)
{
    const QDateTime server(QDate(2024, 3, 5), QTime(10, 15, 59, 870));
    // The server's 10:15:59.870 and the workstation's 23:59:03.450 give 10:15:03, with the
    // milliseconds dropped.
    EXPECT_EQ(serverNowFrom(server, QTime(23, 59, 3, 450)), QDateTime(QDate(2024, 3, 5), QTime(10, 15, 3)));
    EXPECT_EQ(serverNowFrom(server, QTime(0, 0, 0)), QDateTime(QDate(2024, 3, 5), QTime(10, 15, 0)));
}

TEST(ServerNow, ReadsTheHostsServerTime)
{
    kvtest::TestHost host;
    host.setServerDateTime(QDateTime(QDate(2023, 12, 31), QTime(23, 58, 12)));
    const int before = QTime::currentTime().second();
    const QDateTime now = ServerNow();
    const int after = QTime::currentTime().second();
    EXPECT_EQ(now.date(), QDate(2023, 12, 31));
    EXPECT_EQ(now.time().hour(), 23);
    EXPECT_EQ(now.time().minute(), 58);
    // The workstation second may tick during the call, so either reading is accepted.
    EXPECT_TRUE(now.time().second() == before || now.time().second() == after);
    EXPECT_EQ(now.time().msec(), 0);
}

TEST(ServerNow, WithoutAServerTimeRaises)
{
    kvtest::TestHost host;
    host.setServerDateTime(QDateTime());
    // An invalid server time raises an Error instead of returning a value.
    EXPECT_THROW(ServerNow(), Error);
}

TEST(DayBounds, AreTheWholeDayInTheWorkstationFormat)
{
    const DayBounds b = dayBoundsOf(QDate(2024, 3, 5));
    EXPECT_EQ(b.start, QStringLiteral("2024-03-05 00:00:00"));
    EXPECT_EQ(b.end, QStringLiteral("2024-03-05 23:59:59"));
    // A whole day, 00:00:00 to 23:59:59, fits within a one-day span.
    EXPECT_FALSE(CheckDateRange(b.start, b.end, 1, false));
}

TEST(DayBounds, FollowTheWorkstationClockNotTheServer)
{
    kvtest::TestHost host;
    const QDate today = QDate::currentDate();
    // The server is set to the next day, so bounds that followed the server would show tomorrow.
    host.setServerDateTime(QDateTime(today.addDays(1), QTime(0, 0, 5)));
    const DayBounds b = todayBounds();
    const QDate after = QDate::currentDate(); // the test may straddle midnight
    EXPECT_TRUE(b.start == dayBoundsOf(today).start || b.start == dayBoundsOf(after).start) << b.start.toStdString();
    EXPECT_TRUE(b.end.endsWith(QStringLiteral(" 23:59:59")));
    // Both bounds fall on the same date.
    EXPECT_EQ(b.start.left(10), b.end.left(10));
}
