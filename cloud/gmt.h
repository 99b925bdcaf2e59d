#pragma once
#include <string>

#include "platform/core/date.h"
#include "platform/os/time_zone.h"

// Module GMT: the UTC timestamp that signs each request to the cloud service.
namespace cloud::GMT {

// The local time as UTC, "yyyy-mm-ddThh:mm:ss" with the ISO flag ("yyyy-mm-dd hh:mm:ss"
// without), by the process's time zone rules for the local time's year.
std::string FormatUtcTimestamp(const platform::Date& local_time, bool iso);
// The same by the given zone information.
std::string FormatUtcTimestamp(const platform::Date& local_time, bool iso,
                               const platform::os::TimeZoneInformation& zone);

// True when the local time falls in the zone's daylight period of its year. Each change
// takes effect at the hour of its rule; a daylight period that runs across the new year
// (as in the southern hemisphere) covers the start and the end of the year. A zone
// without daylight time (rule month 0) is never in daylight time.
bool IsDaylightTime(const platform::Date& local_time, const platform::os::TimeZoneInformation& zone);

// The date, at 00:00, of the weekday (0 Sunday .. 6 Saturday) in the month of the year:
// occurrence 1 to 4 the first to fourth such weekday, 5 the last. Raises ComError for a
// month outside 1..12.
platform::Date TransitionDate(int year, int occurrence, int month, int weekday);

}  // namespace cloud::GMT
