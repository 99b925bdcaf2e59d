#include "platform/os/time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "support/scoped_zone.h"

namespace platform::os {
namespace {

using test_support::ScopedZone;

TEST(TimeZoneTest, RulesOfAYearComeFromTheZoneData) {
  const struct {
    const char* zone;
    int year;
    int32_t bias, daylight_bias;
    TimeZoneRule daylight_date, standard_date;
  } cases[] = {
      // Last Sunday of March 02:00 and of October 03:00.
      {"Europe/Oslo", 2026, -60, -60, {3, 0, 5, 2, 0}, {10, 0, 5, 3, 0}},
      // Southern hemisphere: daylight time runs across the new year.
      {"Australia/Sydney", 2026, -600, -60, {10, 0, 1, 2, 0}, {4, 0, 1, 3, 0}},
      {"America/New_York", 2016, 300, -60, {3, 0, 2, 2, 0}, {11, 0, 1, 2, 0}},
      // Half-hour offsets and a half-hour daylight saving.
      {"Australia/Lord_Howe", 2026, -630, -30, {10, 0, 1, 2, 0}, {4, 0, 1, 2, 0}},
      {"Asia/Kolkata", 2026, -330, 0, {}, {}},
      {"UTC", 2026, 0, 0, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    ScopedZone zone(c.zone);
    const TimeZoneInformation info = TimeZoneInformationForYear(c.year);
    EXPECT_EQ(info.bias, c.bias);
    EXPECT_EQ(info.daylight_bias, c.daylight_bias);
    EXPECT_EQ(info.standard_bias, 0);
    EXPECT_EQ(info.daylight_date, c.daylight_date);
    EXPECT_EQ(info.standard_date, c.standard_date);
  }
}

TEST(TimeZoneTest, FollowsAChangeOfTz) {
  int32_t oslo = 0;
  {
    ScopedZone zone("Europe/Oslo");
    oslo = CurrentTimeZoneInformation().bias;
  }
  ScopedZone zone("Asia/Tokyo");
  EXPECT_EQ(oslo, -60);
  EXPECT_EQ(CurrentTimeZoneInformation().bias, -540);
}

}  // namespace
}  // namespace platform::os
