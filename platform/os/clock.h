#pragma once
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/core/date.h"
#include "platform/core/export.h"

// The one clock of the process. Everything that reads the time of day (a signature's
// second, the trail's time, a row's changed_at, a backup's manifest, a date shown in a
// form) reads it here, so that a test or a script can set it:
//
//   platform::os::ScopedClock clock(platform::os::ParseUtcTime("2026-03-29T00:59:59Z"));
//   ...                                   // Now() stands at that second
//   clock.Advance(std::chrono::seconds(1));
//
// A script sets FINORA_CLOCK to a UTC time ("2026-03-29T00:59:59Z") before it starts a
// program. A set clock stands still; only Advance and SleepUntil move it.
namespace platform::os {

using Clock = std::chrono::system_clock;
using TimePoint = Clock::time_point;

// The time now: the system clock, or the set one.
FINORA_API TimePoint Now();
// Now in whole seconds since 1970-01-01 UTC.
FINORA_API int64_t NowSeconds();
// Now as local wall-clock time, by the process's time zone (TZ).
FINORA_API Date LocalNow();
// Now in UTC, written by a strftime format ("%Y-%m-%d %H:%M:%S").
FINORA_API std::string UtcNowText(const char* format);

// Waits until the clock reads at least at. A set clock is moved there at once instead, so
// that what waits for the next second runs in a test without waiting.
FINORA_API void SleepUntil(TimePoint at);

// "2026-03-29T00:59:59Z", "2026-03-29T00:59:59" or "2026-03-29 00:59:59", read as UTC;
// false for anything else.
FINORA_API bool ParseUtcTime(const std::string& text, TimePoint* at);
// The same, for a test that gives a time it knows to be well formed; throws otherwise.
FINORA_API TimePoint ParseUtcTime(const std::string& text);

// Sets the clock for the scope, for the whole process (every thread reads the same set
// clock); the clock before is back at the end. Scopes nest.
class FINORA_API ScopedClock {
 public:
  explicit ScopedClock(TimePoint at);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

  void Set(TimePoint at);
  void Advance(Clock::duration by);

 private:
  bool m_was_set;
  TimePoint m_was;
};

}  // namespace platform::os
