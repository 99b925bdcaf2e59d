#include "platform/os/time_zone.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/core/date.h"
#include "platform/os/clock.h"

namespace platform::os {

namespace {

struct Transition {
  int64_t at;         // UTC seconds of the first second under the new offset
  long before;        // UTC offset in seconds until then
  long after;         // and from then on
};

long OffsetAt(int64_t utc_seconds, std::string* zone_name = nullptr) {
  const std::time_t t = static_cast<std::time_t>(utc_seconds);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return 0;
  if (zone_name && tm.tm_zone) *zone_name = tm.tm_zone;
  return tm.tm_gmtoff;
}

// The rule that lands on the local date and time of a change in its year.
TimeZoneRule RuleOf(const Date& local) {
  TimeZoneRule rule;
  rule.month = local.Month();
  rule.weekday = local.Weekday();
  rule.occurrence = (local.Day() - 1) / 7 + 1;
  if (local.Day() + 7 > Date::DaysInMonth(local.Year(), local.Month())) rule.occurrence = 5;
  rule.hour = local.Hour();
  rule.minute = local.Minute();
  return rule;
}

TimeZoneInformation Compute(int year) {
  const int64_t year_start = Date::FromCivil(year, 1, 1).Seconds();
  const int64_t year_end = Date::FromCivil(year + 1, 1, 1).Seconds();
  // Sample once a day over the year and a margin wide enough for any offset, then find
  // each change to the second.
  constexpr int64_t kDay = 86400;
  std::vector<Transition> changes;
  int64_t previous_at = year_start - 2 * kDay;
  long previous = OffsetAt(previous_at);
  for (int64_t t = previous_at + kDay; t <= year_end + 2 * kDay; t += kDay) {
    const long offset = OffsetAt(t);
    if (offset != previous) {
      int64_t lo = previous_at, hi = t;  // offset(lo) == previous, offset(hi) != previous
      while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        (OffsetAt(mid) == previous ? lo : hi) = mid;
      }
      const long after = OffsetAt(hi);
      const int local_year = Date::FromSeconds(hi - 1 + previous).Year();
      if (local_year == year) changes.push_back({hi, previous, after});
    }
    previous = offset;
    previous_at = t;
  }

  TimeZoneInformation info;
  std::string start_name;
  const long start_offset = OffsetAt(year_start - OffsetAt(year_start), &start_name);
  info.bias = static_cast<int32_t>(-start_offset / 60);
  info.standard_name = start_name;

  if (changes.size() != 2) return info;
  const Transition& a = changes[0];
  const Transition& b = changes[1];
  if (a.before != b.after || a.after != b.before || a.before == a.after) return info;
  const long standard = std::min(a.before, a.after);
  const long daylight = std::max(a.before, a.after);
  const Transition& to_daylight = a.after == daylight ? a : b;
  const Transition& to_standard = a.after == daylight ? b : a;
  info.bias = static_cast<int32_t>(-standard / 60);
  info.daylight_bias = static_cast<int32_t>(-(daylight - standard) / 60);
  // The rule's time is the local time just before the change, as read on the clock then.
  info.daylight_date = RuleOf(Date::FromSeconds(to_daylight.at + standard));
  info.standard_date = RuleOf(Date::FromSeconds(to_standard.at + daylight));
  OffsetAt(to_standard.at, &info.standard_name);
  OffsetAt(to_daylight.at, &info.daylight_name);
  return info;
}

}  // namespace

TimeZoneInformation TimeZoneInformationForYear(int year) {
  // Each request asks for the zone; the scan is kept per zone name and year.
  static std::mutex mutex;
  static std::map<std::pair<std::string, int>, TimeZoneInformation> cache;
  std::lock_guard lock(mutex);
  tzset();
  const char* tz = std::getenv("TZ");
  auto key = std::make_pair(std::string(tz ? tz : "\x01system"), year);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  TimeZoneInformation info = Compute(year);
  if (cache.size() > 256) cache.clear();
  cache.emplace(std::move(key), info);
  return info;
}

TimeZoneInformation CurrentTimeZoneInformation() {
  const std::time_t now = static_cast<std::time_t>(NowSeconds());
  std::tm tm{};
  localtime_r(&now, &tm);
  return TimeZoneInformationForYear(tm.tm_year + 1900);
}

}  // namespace platform::os
