/*
 * Pins the program's clock with a ScopedClock and checks that every reader (Now, NowSeconds,
 * UtcNowText, LocalNow) sees the same fixed time. Advance and SleepUntil move that time without
 * any real waiting, and nested scopes restore the outer time and then the system clock.
 * ParseUtcTime's accepted and refused forms are listed case by case, and death tests show that
 * FINORA_CLOCK is read from the environment.
 */
#include "platform/os/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/scoped_zone.h"

namespace platform::os {
namespace {

using std::chrono::seconds;
using test_support::ScopedZone;

TEST(ClockTest, ASetClockStandsStillAndReadsTheSameEverywhere) {
  const TimePoint at = ParseUtcTime("2026-03-29T00:59:59Z");
  ScopedClock clock(at);
  EXPECT_EQ(Now(), at);
  EXPECT_EQ(Now(), at);
  EXPECT_EQ(NowSeconds(), Date::FromCivil(2026, 3, 29, 0, 59, 59).Seconds());
  EXPECT_EQ(UtcNowText("%Y-%m-%d %H:%M:%S"), "2026-03-29 00:59:59");
  // Oslo moves to summer time at 01:00 UTC that night: local time follows the zone.
  ScopedZone zone("Europe/Oslo");
  EXPECT_EQ(LocalNow(), Date::FromCivil(2026, 3, 29, 1, 59, 59));
  // Before the switch Oslo is UTC+1, so 00:59:59 UTC reads 01:59:59. One second on it is 01:00 UTC
  // under UTC+2, so the local hour skips to 03:00:00.
  clock.Advance(seconds(1));
  EXPECT_EQ(LocalNow(), Date::FromCivil(2026, 3, 29, 3, 0, 0));
}

TEST(ClockTest, SleepingOnASetClockMovesItWithoutWaiting) {
  ScopedClock clock(ParseUtcTime("2026-01-01 12:00:00"));
  const auto before = Clock::now();
  // 90 days of 24 hours from 1 January is 31 + 28 + 31 = 90 days, landing on 1 April at the same
  // hour.
  SleepUntil(Now() + std::chrono::hours(24 * 90));
  EXPECT_EQ(UtcNowText("%Y-%m-%dT%H:%M:%SZ"), "2026-04-01T12:00:00Z");
  // A time already past leaves the clock where it is.
  SleepUntil(ParseUtcTime("2026-01-01T00:00:00Z"));
  EXPECT_EQ(UtcNowText("%Y-%m-%d"), "2026-04-01");
  // The real clock moved less than a minute, so the 90-day sleep cost no waiting.
  EXPECT_LT(Clock::now() - before, std::chrono::minutes(1));
}

TEST(ClockTest, ScopesNestAndGiveTheSystemClockBack) {
  {
    ScopedClock outer(ParseUtcTime("2026-05-01T00:00:00Z"));
    {
      ScopedClock inner(ParseUtcTime("2030-01-01T00:00:00Z"));
      EXPECT_EQ(UtcNowText("%Y"), "2030");
    }
    EXPECT_EQ(UtcNowText("%Y-%m"), "2026-05");
  }
  const auto system = Clock::now();
  EXPECT_LT(std::chrono::abs(Now() - system), std::chrono::hours(1));
}

TEST(ClockTest, ReadsOnlyAWholeUtcTime) {
  const struct {
    const char* text;
    bool good;
  } cases[] = {
      {"2026-03-29T00:59:59Z", true}, {"2026-03-29T00:59:59", true}, {"2026-03-29 00:59:59", true},
      {"2028-02-29 23:59:59", true},  {"2026-02-29 00:00:00", false}, {"2026-03-29", false},
      {"2026-03-29T24:00:00Z", false}, {"2026-03-29T00:59:59+01:00", false}, {"", false},
      {"i morgen", false},            {"2026-13-01T00:00:00Z", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TimePoint at;
    EXPECT_EQ(ParseUtcTime(c.text, &at), c.good);
  }
}

TEST(ClockDeathTest, ScriptSetsTheClockThroughTheEnvironment) {
  // The threadsafe style re-runs the test binary for each death test, so the child starts with no
  // clock read yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs afresh and reads the environment when it first asks the clock.
  setenv("FINORA_CLOCK", "2026-12-24T15:00:00Z", 1);
  EXPECT_EXIT(std::exit(UtcNowText("%Y-%m-%d %H:%M:%S") == "2026-12-24 15:00:00" ? 0 : 1),
              testing::ExitedWithCode(0), "");
  setenv("FINORA_CLOCK", "julaften", 1);
  // An unreadable value is reported on stderr with this sentence, and the clock falls back to the
  // real time, which is past this count of seconds.
  EXPECT_EXIT(std::exit(NowSeconds() > 1700000000 ? 3 : 4), testing::ExitedWithCode(3),
              "not a UTC time");
  unsetenv("FINORA_CLOCK");
}

}  // namespace
}  // namespace platform::os
