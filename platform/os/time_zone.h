#pragma once
#include <cstdint>
#include <string>

#include "platform/core/export.h"

namespace platform::os {

// When a zone changes between standard and daylight time, as a yearly rule: the given
// weekday (0 Sunday .. 6 Saturday) of the month, occurrence 1 to 4 or 5 for the last one,
// at hour:minute of the local time in force just before the change. Month 0: no change.
struct FINORA_API TimeZoneRule {
  int month = 0;
  int weekday = 0;
  int occurrence = 0;
  int hour = 0;
  int minute = 0;
  friend bool operator==(const TimeZoneRule&, const TimeZoneRule&) = default;
};

// A zone's offsets and daylight rules in the shape the system reads them: minutes to add
// to local time to get UTC (bias, plus daylight_bias during daylight time).
struct FINORA_API TimeZoneInformation {
  int32_t bias = 0;
  int32_t standard_bias = 0;
  int32_t daylight_bias = 0;
  TimeZoneRule standard_date;  // when standard time starts
  TimeZoneRule daylight_date;  // when daylight time starts
  std::string standard_name;
  std::string daylight_name;
};

// The rules of the process's time zone (TZ, else the system's) for one year, taken from
// the C library's zone data. A year with no change, or with changes that two yearly
// rules cannot describe, gives a zone without daylight time at the offset in force at
// the start of the year.
FINORA_API TimeZoneInformation TimeZoneInformationForYear(int year);

// The same for the current year.
FINORA_API TimeZoneInformation CurrentTimeZoneInformation();

}  // namespace platform::os
