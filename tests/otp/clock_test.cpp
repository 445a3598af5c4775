/*
 * Checks CorrectedClock, which the tests expect to read the tick and then the UTC time once at
 * construction, and from then on to derive UTC from tick differences plus an optional offset. It
 * also checks FormatClockLine and the UTC/local conversions. FakeTimeSource lets each test move
 * the tick and the system UTC separately and logs the order of reads. ZoneTest pins TZ to US
 * Eastern rules so the results do not depend on the machine's zone.
 */
#include "otp/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "otp/clock_testing.h"

namespace ketl {
namespace {

using test::FakeTimeSource;
using test::MakeDateTime;
using test::ScopedTimeZone;

// US Eastern rules written out, so the tests need no zone database.
constexpr const char* kEastern = "EST5EDT,M3.2.0,M11.1.0";

// Unix seconds of a UTC date-time; the true flag marks the value as UTC, while ZoneTest passes
// false with a local reading and expects the same seconds.
long double UnixOf(double utcDateTime) { return DateTimeToUnix(utcDateTime, true); }

TEST(CorrectedClockTest, TakesTheStartValuesInOrder) {
    FakeTimeSource source;
    source.SetTick(5000);
    source.SetTickStepPerRead(1);  // every read of the tick moves it, so each read is seen
    source.SetUtc(MakeDateTime(2024, 1, 1, 10, 0, 0));

    const CorrectedClock clock(source);

    // The first tick read returns 5000 and only then moves, so a start tick of 5000 shows the tick
    // was read before the UTC time.
    EXPECT_EQ(source.Reads(), (std::vector<std::string>{"tick", "utc"}));
    EXPECT_EQ(clock.StartUtcTick(), 5000);
    EXPECT_EQ(clock.StartUtcTime(), MakeDateTime(2024, 1, 1, 10, 0, 0));
    EXPECT_EQ(clock.ClockOffset(), 0);
}

TEST(CorrectedClockTest, CrossesAStepBoundaryWithTheTick) {
    FakeTimeSource source;
    // 1700000010 is a multiple of 30: start half a second before that step begins.
    source.SetUtc(UnixSecondsToDateTime(1700000009.5L));
    source.SetTick(1'000'000);
    const CorrectedClock clock(source);

    // 1700000009.5 / 30 = 56666666.98..., so this is step 56666666; 499 ms later it is
    // 1700000009.999, still the same step, and one more millisecond lands exactly on 30 ×
    // 56666667.
    EXPECT_EQ(std::floor(UnixOf(clock.CorrectedUtcNow()) / 30), 56666666);
    source.AdvanceTick(499);
    EXPECT_EQ(std::floor(UnixOf(clock.CorrectedUtcNow()) / 30), 56666666);
    source.AdvanceTick(1);
    // Exact equality: start plus 500 ms must come back as the whole second with nothing left over
    // from rounding, or a code would come from the wrong step.
    EXPECT_EQ(UnixOf(clock.CorrectedUtcNow()), 1700000010.0L);
    EXPECT_EQ(std::floor(UnixOf(clock.CorrectedUtcNow()) / 30), 56666667);
}

TEST(CorrectedClockTest, SystemClockChangesDoNotMoveIt) {
    FakeTimeSource source;
    source.SetUtc(MakeDateTime(2024, 7, 4, 12, 0, 0));
    const CorrectedClock clock(source);
    source.AdvanceTick(2500);
    const double utcBefore = clock.CorrectedUtcNow();
    const double ownBefore = clock.UtcNowFromTicks();

    // Only the source's UTC moves, by fifteen hours; both readings must stay put because after
    // construction the clock follows the tick.
    source.SetUtc(MakeDateTime(2024, 7, 5, 3, 0, 0));  // the user sets the system clock

    EXPECT_EQ(clock.CorrectedUtcNow(), utcBefore);
    EXPECT_EQ(clock.UtcNowFromTicks(), ownBefore);
    EXPECT_EQ(UnixOf(utcBefore), UnixOf(MakeDateTime(2024, 7, 4, 12, 0, 2, 500)));
}

TEST(CorrectedClockTest, OffsetMovesOnlyTheCorrectedTime) {
    FakeTimeSource source;
    source.SetUtc(MakeDateTime(2024, 7, 4, 12, 0, 0));
    CorrectedClock clock(source);

    // The offset is in milliseconds: -1500 puts the corrected time 1.5 s earlier, while the
    // tick-based time stays at the start because the tick has not moved.
    clock.SetClockOffset(-1500);
    EXPECT_EQ(UnixOf(clock.CorrectedUtcNow()), UnixOf(MakeDateTime(2024, 7, 4, 11, 59, 58, 500)));
    EXPECT_EQ(clock.UtcNowFromTicks(), MakeDateTime(2024, 7, 4, 12, 0, 0));
}

TEST(CorrectedClockTest, ResyncIsDueOnlyAfterFourHours) {
    FakeTimeSource source;
    source.SetTick(123'456);
    CorrectedClock clock(source);
    EXPECT_EQ(clock.ResyncStartTick(), 123'456) << "the four hours count from start";

    source.AdvanceTick(kResyncIntervalMs);
    // Due only once strictly more than kResyncIntervalMs has passed since ResyncStartTick.
    EXPECT_FALSE(clock.ResyncDue()) << "exactly four hours";
    source.AdvanceTick(1);
    EXPECT_TRUE(clock.ResyncDue());

    // BeginResync returns the current tick, start + interval + 1, and makes it the new start, so
    // the next resync is due one interval and a millisecond later.
    EXPECT_EQ(clock.BeginResync(), 123'456 + kResyncIntervalMs + 1);
    EXPECT_FALSE(clock.ResyncDue());
    source.AdvanceTick(kResyncIntervalMs + 1);
    EXPECT_TRUE(clock.ResyncDue());
}

// The cases show the rules: hour 0 reads 12 am and hour 12 reads 12 pm, the hour has no leading
// zero while minutes and seconds do, and milliseconds are cut, not rounded (9:00:07.999 shows
// :07).
TEST(ClockLineTest, FormatsTheTwelveHourClock) {
    struct Case {
        const char* name;
        double local;
        const char* expected;
    };
    const Case cases[] = {
        {"example", MakeDateTime(2020, 12, 8, 3, 26, 30), "Tue, Dec 8, 3:26:30 am"},
        {"midnight", MakeDateTime(2024, 1, 1, 0, 0, 0), "Mon, Jan 1, 12:00:00 am"},
        {"just after midnight", MakeDateTime(2024, 1, 1, 0, 5, 9), "Mon, Jan 1, 12:05:09 am"},
        {"last second of the morning", MakeDateTime(2024, 1, 1, 11, 59, 59), "Mon, Jan 1, 11:59:59 am"},
        {"noon", MakeDateTime(2024, 7, 4, 12, 0, 0), "Thu, Jul 4, 12:00:00 pm"},
        {"one in the afternoon", MakeDateTime(2024, 7, 4, 13, 7, 0), "Thu, Jul 4, 1:07:00 pm"},
        {"last second of the day", MakeDateTime(2024, 2, 29, 23, 59, 59), "Thu, Feb 29, 11:59:59 pm"},
        {"two-digit day", MakeDateTime(2024, 11, 30, 10, 0, 1), "Sat, Nov 30, 10:00:01 am"},
        {"seconds are cut", MakeDateTime(2024, 9, 1, 9, 0, 7, 999), "Sun, Sep 1, 9:00:07 am"},
        {"before 1970", MakeDateTime(1969, 12, 31, 23, 0, 0), "Wed, Dec 31, 11:00:00 pm"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatClockLine(c.local), c.expected) << c.name;
    EXPECT_EQ(FormatClockLine(1e300), "") << "a value no calendar holds";
}

class ZoneTest : public ::testing::Test {
protected:
    // Set for each test of the fixture and put back when the fixture is destroyed.
    ScopedTimeZone zone_{kEastern};
};

TEST_F(ZoneTest, ConvertsWithTheRuleOfThatDate) {
    struct Case {
        const char* name;
        double utc;
        double local;
    };
    // Summer time begins 2024-03-10 at 2:00 local, so 07:00 UTC reads 3:00 and 06:59 reads 1:59;
    // on 2024-11-03 local 1:00 occurs twice, and LocalToUtc must pick the standard-time one, 06:00
    // UTC.
    const Case cases[] = {
        {"winter", MakeDateTime(2024, 1, 15, 17, 0, 0, 250), MakeDateTime(2024, 1, 15, 12, 0, 0, 250)},
        {"summer", MakeDateTime(2024, 7, 15, 16, 0, 0), MakeDateTime(2024, 7, 15, 12, 0, 0)},
        {"day changes", MakeDateTime(2024, 3, 1, 2, 30, 0), MakeDateTime(2024, 2, 29, 21, 30, 0)},
        {"summer time begins", MakeDateTime(2024, 3, 10, 7, 0, 0), MakeDateTime(2024, 3, 10, 3, 0, 0)},
        {"last minute before it", MakeDateTime(2024, 3, 10, 6, 59, 0), MakeDateTime(2024, 3, 10, 1, 59, 0)},
        {"summer time ends", MakeDateTime(2024, 11, 3, 6, 0, 0), MakeDateTime(2024, 11, 3, 1, 0, 0)},
        {"before 1970", MakeDateTime(1969, 12, 31, 23, 59, 59), MakeDateTime(1969, 12, 31, 18, 59, 59)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnixOf(UtcToLocal(c.utc)), UnixOf(c.local)) << c.name;
        EXPECT_EQ(UnixOf(LocalToUtc(c.local)), UnixOf(c.utc)) << c.name;
        EXPECT_EQ(DateTimeToUnix(c.local, false), UnixOf(c.utc)) << c.name;
    }
}

TEST_F(ZoneTest, LeavesValuesNoCalendarHoldsAlone) {
    for (double value : {1e300, -1e300, std::nan("")}) {
        const double utc = LocalToUtc(value);
        const double local = UtcToLocal(value);
        // NaN never compares equal, so it is checked with isnan; the finite values must come back
        // unchanged.
        if (std::isnan(value)) {
            EXPECT_TRUE(std::isnan(utc) && std::isnan(local));
        } else {
            EXPECT_EQ(utc, value);
            EXPECT_EQ(local, value);
        }
    }
}

TEST_F(ZoneTest, ClockLineShowsTheCorrectedLocalTime) {
    FakeTimeSource source;
    source.SetUtc(MakeDateTime(2024, 7, 4, 16, 0, 0));
    CorrectedClock clock(source);
    source.AdvanceTick(2 * 60 * 1000);
    clock.SetClockOffset(30'000);
    // 16:00 UTC is 12:00 EDT; two minutes of tick and a +30000 ms offset give 12:02:30 pm.
    EXPECT_EQ(clock.ClockLineText(), "Thu, Jul 4, 12:02:30 pm");
}

TEST(SystemClockTest, ReadsTheRealClocks) {
    const long double before = TickMs();
    const double utc = UtcNow();
    EXPECT_GE(TickMs(), before);
    EXPECT_NEAR(static_cast<double>(UnixOf(utc)), static_cast<double>(std::time(nullptr)), 2.0);

    const CorrectedClock clock;  // the system source
    EXPECT_NEAR(static_cast<double>(UnixOf(clock.CorrectedUtcNow())), static_cast<double>(std::time(nullptr)), 2.0);
}

}  // namespace
}  // namespace ketl
