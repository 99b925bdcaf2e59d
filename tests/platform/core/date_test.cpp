/*
 * Checks Date's civil fields, weekday numbering, month overflow and leap years, and short-date
 * output from a RegionalSettings pattern.
 */
#include "platform/core/date.h"

#include <gtest/gtest.h>

#include "platform/core/regional_settings.h"

namespace platform {
namespace {

TEST(Date, CivilFieldsAndWeekdaysRoundTrip) {
  const Date d = Date::FromCivil(2016, 7, 1, 12, 30, 15);
  EXPECT_EQ(d.Year(), 2016);
  EXPECT_EQ(d.Month(), 7);
  EXPECT_EQ(d.Day(), 1);
  EXPECT_EQ(d.Hour(), 12);
  EXPECT_EQ(d.Minute(), 30);
  EXPECT_EQ(d.Second(), 15);
  // Friday gives 5 and the Saturday 1899-12-30 gives 6, so weekdays count from Sunday as 0.
  EXPECT_EQ(d.Weekday(), 5);  // a Friday
  EXPECT_EQ(Date::FromCivil(1899, 12, 30).Weekday(), 6);
  // Month 13 rolls over into January of the next year instead of being refused.
  EXPECT_EQ(Date::FromCivil(2024, 13, 1), Date::FromCivil(2025, 1, 1));
  EXPECT_EQ(Date::FromCivil(2024, 2, 29).AddDays(1), Date::FromCivil(2024, 3, 1));
  EXPECT_EQ(Date::DaysInMonth(2023, 2), 28);
  // 2000 is a leap year because it is divisible by 400, while 2023 is not divisible by 4.
  EXPECT_EQ(Date::DaysInMonth(2000, 2), 29);
}

TEST(RegionalSettings, ShortDatePatterns) {
  RegionalSettings rs;
  const Date d = Date::FromCivil(2009, 4, 7);
  rs.short_date_format = "dd.MM.yyyy";
  EXPECT_EQ(rs.FormatShortDate(d), "07.04.2009");
  // A single d or M prints without a leading zero, and yy keeps only the last two digits of the
  // year.
  rs.short_date_format = "d/M/yy";
  EXPECT_EQ(rs.FormatShortDate(d), "7/4/09");
  rs.short_date_format = "yyyy-MM-dd";
  EXPECT_EQ(rs.FormatShortDate(d), "2009-04-07");
}

}  // namespace
}  // namespace platform
