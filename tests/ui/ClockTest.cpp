/*
 * Tests the UTC calendar conversion, the virtual clock's monotonic and local time, and the real
 * clock against the C library's local time, including time zone changes made through
 * ScopedTimeZone.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>

#include "tests/support/ScopedTimeZone.h"

namespace velomaris {
namespace {

TEST(ClockTest, UtcPartsRoundTripThroughTheCalendar) {
    const TDateTimeParts rows[] = {
        {1970, 1, 1, 0, 0, 0, 0},   {2000, 2, 29, 23, 59, 59, 999},  {2010, 8, 31, 15, 45, 46, 0},
        {2038, 1, 19, 3, 14, 8, 0}, {1969, 12, 31, 23, 59, 59, 500}, {2100, 3, 1, 12, 0, 0, 1},
    };
    for (const TDateTimeParts& parts : rows) {
        EXPECT_EQ(UtcParts(FromUtcParts(parts)), parts) << parts.year << "-" << parts.month;
    }
    // One day after the epoch is 86,400,000 ms and a millisecond before it is -1, so earlier times
    // convert to negative values.
    EXPECT_EQ(FromUtcParts({1970, 1, 2, 0, 0, 0, 0}), 86'400'000);
    EXPECT_EQ(FromUtcParts({1969, 12, 31, 23, 59, 59, 999}), -1);
}

TEST(ClockTest, TheVirtualClockMovesMonotonicAndLocalTimeTogether) {
    VirtualClock clock;
    EXPECT_EQ(clock.LocalNow(), (TDateTimeParts{2010, 8, 31, 15, 45, 46, 0}));
    clock.SetUtcOffsetSeconds(3600);
    clock.SetLocalTime({2010, 12, 31, 23, 59, 59, 0});
    const auto start = clock.Now();
    clock.Advance(1500);
    EXPECT_EQ(clock.Now() - start, 1500);
    // At offset +3600, one second before local midnight plus 1500 ms is half a second past local
    // midnight, while UTC reads 23:00:00.500 of the previous day.
    EXPECT_EQ(clock.LocalNow(), (TDateTimeParts{2011, 1, 1, 0, 0, 0, 500}));
    EXPECT_EQ(UtcParts(clock.UtcNowMs()), (TDateTimeParts{2010, 12, 31, 23, 0, 0, 500}));
    EXPECT_EQ(clock.UtcOffsetSeconds(clock.UtcNowMs()), 3600);

    // AdvanceTo an earlier time leaves the clock where it is, whereas a negative Advance throws.
    clock.AdvanceTo(start);  // never back
    EXPECT_EQ(clock.Now() - start, 1500);
    EXPECT_THROW(clock.Advance(-1), std::logic_error);
}

TEST(ClockTest, TheRealClockReportsTheSystemsLocalTime) {
    RealClock clock;
    const auto before = clock.Now();
    const TDateTimeParts local = clock.LocalNow();
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    EXPECT_EQ(local.year, tm.tm_year + 1900);
    EXPECT_EQ(local.month, tm.tm_mon + 1);
    // tm_gmtoff gives seconds east of UTC, the same sign the clock's offset uses.
    EXPECT_EQ(clock.UtcOffsetSeconds(clock.UtcNowMs()), tm.tm_gmtoff);
    // One second of slack allows time() to tick between the two readings.
    EXPECT_LE(clock.UtcNowMs() / 1000 - t, 1);
    EXPECT_GE(clock.Now(), before);
}

// The real clock answers a second it was just asked about from memory; a daylight-saving
// change at the next second and a change of zone through tzset() must still show.
TEST(ClockTest, TheRealClocksOffsetFollowsDaylightSavingAndAChangeOfZone) {
    testing::ScopedTimeZone europe("CET-1CEST,M3.5.0,M10.5.0/3");
    RealClock clock;
    // 2026-03-29 01:00:00 UTC: clocks go from 02:00 CET to 03:00 CEST.
    const std::int64_t change = FromUtcParts({2026, 3, 29, 1, 0, 0, 0});
    EXPECT_EQ(clock.UtcOffsetSeconds(change - 1), 3600);
    // The repeated query may come from the clock's memory; the next, one millisecond later, must
    // not reuse it and sees 7200.
    EXPECT_EQ(clock.UtcOffsetSeconds(change - 1), 3600);
    EXPECT_EQ(clock.UtcOffsetSeconds(change), 7200);
    EXPECT_EQ(clock.UtcOffsetSeconds(change - 1000), 3600);
    {
        // 5:30 east is 19,800 s; leaving each scope restores the outer zone, and the clock follows
        // without being rebuilt.
        testing::ScopedTimeZone india("IST-5:30");
        EXPECT_EQ(clock.UtcOffsetSeconds(change - 1000), 19800);
        {
            testing::ScopedTimeZone utc("UTC0");
            EXPECT_EQ(clock.UtcOffsetSeconds(change - 1000), 0);
        }
        EXPECT_EQ(clock.UtcOffsetSeconds(change - 1000), 19800);
    }
    EXPECT_EQ(clock.UtcOffsetSeconds(change - 1000), 3600);
}

}  // namespace
}  // namespace velomaris
