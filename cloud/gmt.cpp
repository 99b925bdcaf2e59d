/*
 * Turns a local time into the UTC timestamp text by a zone's rules. TransitionDate finds the nth
 * weekday of a month, ChangeOf adds the rule's hour, IsDaylightTime compares the year's two
 * changes, and FormatUtcTimestamp adds the base bias plus that season's bias.
 */
#include "cloud/gmt.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/com_error.h"

namespace cloud::GMT {

using platform::Date;
using platform::os::TimeZoneInformation;
using platform::os::TimeZoneRule;

namespace {

Date ChangeOf(int year, const TimeZoneRule& rule) {
  return TransitionDate(year, rule.occurrence, rule.month, rule.weekday).AddMinutes(rule.hour * 60 + rule.minute);
}

}  // namespace

Date TransitionDate(int year, int occurrence, int month, int weekday) {
  if (month < 1 || month > 12) throw platform::ComError(platform::kErrInvalidProcedureCall, "Invalid month");
  occurrence = std::clamp(occurrence, 1, 5);
  weekday = ((weekday % 7) + 7) % 7;
  const Date first = Date::FromCivil(year, month, 1);
  // Days to the first wanted weekday plus whole weeks: with the 1st a Wednesday (3) and Sunday
  // wanted, occurrence 5 gives 1+4+28 = 33, which the loop pulls back to 26.
  int day = 1 + (weekday - first.Weekday() + 7) % 7 + 7 * (occurrence - 1);
  while (day > Date::DaysInMonth(year, month)) day -= 7;
  return Date::FromCivil(year, month, day);
}

bool IsDaylightTime(const Date& local_time, const TimeZoneInformation& zone) {
  if (zone.daylight_date.month == 0 || zone.standard_date.month == 0) return false;
  const int year = local_time.Year();
  const Date start = ChangeOf(year, zone.daylight_date);
  const Date end = ChangeOf(year, zone.standard_date);
  if (start < end) return start <= local_time && local_time < end;
  // Start after end: daylight spans the new year, so it is everything outside end to start.
  return local_time >= start || local_time < end;
}

std::string FormatUtcTimestamp(const Date& local_time, bool iso, const TimeZoneInformation& zone) {
  // The bias is in minutes, added to local time to reach UTC.
  const int minutes = zone.bias + (IsDaylightTime(local_time, zone) ? zone.daylight_bias : zone.standard_bias);
  const Date utc = local_time.AddMinutes(minutes);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d", utc.Year(), utc.Month(), utc.Day(),
                iso ? 'T' : ' ', utc.Hour(), utc.Minute(), utc.Second());
  return text;
}

std::string FormatUtcTimestamp(const Date& local_time, bool iso) {
  return FormatUtcTimestamp(local_time, iso, platform::os::TimeZoneInformationForYear(local_time.Year()));
}

}  // namespace cloud::GMT
