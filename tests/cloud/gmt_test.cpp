/*
 * Tests the time-zone conversions in GMT. TransitionDate must find the given occurrence of a
 * weekday in a month. FormatUtcTimestamp must turn local time into UTC under a given zone on both
 * sides of each daylight change. A whole-year sweep in the process's zone compares
 * FormatUtcTimestamp with the C library's localtime_r.
 */
#include "cloud/gmt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>
#include <string>

#include "support/scoped_zone.h"

namespace cloud {
namespace {

using platform::Date;
using platform::os::TimeZoneInformation;

using test_support::ScopedZone;

// Formats a Date without a zone, in the form the expected strings use.
std::string Iso(const Date& d) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", d.Year(), d.Month(), d.Day(), d.Hour(),
                d.Minute(), d.Second());
  return text;
}

TEST(GmtTest, TransitionDate) {
  const struct {
    int year, occurrence, month, weekday;
    const char* date;
  } cases[] = {
      {2016, 5, 3, 0, "2016-03-27T00:00:00"},  {2016, 5, 10, 0, "2016-10-30T00:00:00"},
      {2026, 1, 10, 0, "2026-10-04T00:00:00"}, {2026, 1, 4, 0, "2026-04-05T00:00:00"},
      {2026, 2, 3, 0, "2026-03-08T00:00:00"},  {2026, 4, 3, 0, "2026-03-22T00:00:00"},
      {2026, 5, 2, 6, "2026-02-28T00:00:00"},  {2024, 5, 2, 4, "2024-02-29T00:00:00"},
      {2026, 1, 1, 4, "2026-01-01T00:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(Iso(GMT::TransitionDate(c.year, c.occurrence, c.month, c.weekday)), c.date);
  }
}

// UTC+1 with an hour of daylight time from the last Sunday of March 02:00 to the last
// Sunday of October 03:00.
TimeZoneInformation CentralEurope() {
  TimeZoneInformation zone;
  // The bias is added to local time to get UTC, so -60 is UTC+1. In summer the daylight bias
  // subtracts one more hour, so 12:00 in July becomes 10:00 UTC.
  zone.bias = -60;
  zone.daylight_bias = -60;
  // Each date reads as month, weekday, occurrence, hour and minute. Here that is the last (5)
  // Sunday (0) of March at 02:00.
  zone.daylight_date = {3, 0, 5, 2, 0};
  zone.standard_date = {10, 0, 5, 3, 0};
  return zone;
}

// UTC+10, with daylight time from the first Sunday of October at 02:00 to the first Sunday of
// April at 03:00. Its daylight period therefore spans the new year.
TimeZoneInformation Sydney() {
  TimeZoneInformation zone;
  zone.bias = -600;
  zone.daylight_bias = -60;
  zone.daylight_date = {10, 0, 1, 2, 0};
  zone.standard_date = {4, 0, 1, 3, 0};
  return zone;
}

// At the Sydney change in April, 02:30 still counts as daylight time (15:30 UTC the day before),
// while 03:00 counts as standard time (17:00 UTC). An empty zone has zero biases and passes local
// time through unchanged.
TEST(GmtTest, TimestampHonoursTheHourOfEachChange) {
  const struct {
    TimeZoneInformation zone;
    Date local;
    const char* utc;
  } cases[] = {
      {CentralEurope(), Date::FromCivil(2016, 7, 1, 12), "2016-07-01T10:00:00"},
      {CentralEurope(), Date::FromCivil(2016, 1, 15, 12), "2016-01-15T11:00:00"},
      // The day daylight time starts: standard time until 02:00.
      {CentralEurope(), Date::FromCivil(2016, 3, 27, 0, 30), "2016-03-26T23:30:00"},
      {CentralEurope(), Date::FromCivil(2016, 3, 27, 1, 59, 59), "2016-03-27T00:59:59"},
      {CentralEurope(), Date::FromCivil(2016, 3, 27, 3, 0), "2016-03-27T01:00:00"},
      // The day it ends: daylight time until 03:00.
      {CentralEurope(), Date::FromCivil(2016, 10, 30, 0, 0), "2016-10-29T22:00:00"},
      {CentralEurope(), Date::FromCivil(2016, 10, 30, 1, 30), "2016-10-29T23:30:00"},
      {CentralEurope(), Date::FromCivil(2016, 10, 30, 3, 0), "2016-10-30T02:00:00"},
      // Daylight time across the new year.
      {Sydney(), Date::FromCivil(2026, 1, 15, 12), "2026-01-15T01:00:00"},
      {Sydney(), Date::FromCivil(2026, 7, 1, 12), "2026-07-01T02:00:00"},
      {Sydney(), Date::FromCivil(2026, 12, 31, 23, 30), "2026-12-31T12:30:00"},
      {Sydney(), Date::FromCivil(2026, 4, 5, 2, 30), "2026-04-04T15:30:00"},
      {Sydney(), Date::FromCivil(2026, 4, 5, 3, 0), "2026-04-04T17:00:00"},
      {Sydney(), Date::FromCivil(2026, 10, 4, 1, 59), "2026-10-03T15:59:00"},
      {Sydney(), Date::FromCivil(2026, 10, 4, 3, 0), "2026-10-03T16:00:00"},
      {TimeZoneInformation{}, Date::FromCivil(2026, 7, 1, 12), "2026-07-01T12:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Iso(c.local));
    EXPECT_EQ(GMT::FormatUtcTimestamp(c.local, true, c.zone), c.utc);
  }
  // With false as the second argument, a space separates the date from the time instead of T.
  EXPECT_EQ(GMT::FormatUtcTimestamp(Date::FromCivil(2016, 7, 1, 12), false, CentralEurope()), "2016-07-01 10:00:00");
}

// Every half hour of a year, in the process's zone, against the C library's conversion.
// Local times that do not exist (the hour skipped in spring) are left out; a local time
// that occurs twice (the hour repeated in autumn) is taken as daylight time, the first.
void CompareYearWithCLibrary(const char* zone_name, int year) {
  ScopedZone zone(zone_name);
  std::set<long> offsets;
  // The offsets on 1 January and 1 July are the zone's two offsets. A zone without daylight time
  // yields only one and fails the assertion.
  for (int month : {1, 7}) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = 1;
    const std::time_t t = timegm(&tm);
    localtime_r(&t, &tm);
    offsets.insert(tm.tm_gmtoff);
  }
  ASSERT_EQ(offsets.size(), 2u);
  int compared = 0;
  for (Date local = Date::FromCivil(year, 1, 1); local < Date::FromCivil(year + 1, 1, 1); local = local.AddMinutes(30)) {
    std::optional<int64_t> first;
    for (long offset : offsets) {
      // local.Seconds() reads the civil time as if it were UTC, so subtracting the offset gives
      // the real instant. Noon in Oslo in summer, with offset 3600, gives 10:00 UTC.
      const int64_t utc = local.Seconds() - offset;
      const std::time_t t = static_cast<std::time_t>(utc);
      std::tm back{};
      localtime_r(&t, &back);
      // An offset is kept only if localtime_r maps the instant back to the same day, hour and
      // minute. When both offsets match, the earlier instant wins, which is the daylight reading.
      if (back.tm_hour == local.Hour() && back.tm_min == local.Minute() && back.tm_mday == local.Day() &&
          (!first || utc < *first)) {
        first = utc;
      }
    }
    // In the skipped spring hour neither offset maps back, so that time is left out.
    if (!first) continue;
    ++compared;
    const std::string expected = Iso(Date::FromSeconds(*first));
    const std::string actual = GMT::FormatUtcTimestamp(local, true);
    if (actual != expected) {
      ADD_FAILURE() << zone_name << " local " << Iso(local) << ": " << actual << " instead of " << expected;
      // Stops at the first mismatch so that one error does not produce thousands of failure lines.
      return;
    }
  }
  // A year has 17,520 half hours (17,568 in a leap year), and the spring gap drops two of them.
  // More than 17,000 comparisons shows the sweep really ran.
  EXPECT_GT(compared, 17000);
}

TEST(GmtTest, WholeYearMatchesTheCLibrary) {
  for (const char* zone : {"Europe/Oslo", "Australia/Sydney"}) {
    for (int year : {2016, 2026}) {
      SCOPED_TRACE(std::string(zone) + " " + std::to_string(year));
      CompareYearWithCLibrary(zone, year);
    }
  }
}

}  // namespace
}  // namespace cloud
