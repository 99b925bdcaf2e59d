/*
 * Keeps one process-wide clock state behind a mutex: either unset, so Now reads the system clock,
 * or set to a time point that stands still. The state is built from FINORA_CLOCK on first use and
 * is never freed. NowSeconds, LocalNow and UtcNowText all read through Now, so setting the clock
 * moves them all. ScopedClock saves the state when it is built and restores it when it is
 * destroyed, so nested scopes unwind in reverse order.
 */
#include "platform/os/clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace platform::os {

namespace {

struct SetClock {
  std::mutex mutex;
  bool set = false;
  TimePoint at;
};

// The environment's clock is read once, when the clock is first asked: a script sets it
// before the program starts.
SetClock& State() {
  // The lambda runs once, at the first call. The state is never deleted, so the clock still works
  // from the destructors of other statics.
  static SetClock* state = [] {
    auto* s = new SetClock;
    if (const char* text = std::getenv("FINORA_CLOCK"); text && *text) {
      if (ParseUtcTime(text, &s->at)) {
        s->set = true;
      } else {
        std::fprintf(stderr, "FINORA_CLOCK=%s is not a UTC time like 2026-03-29T00:59:59Z; the system clock runs\n",
                     text);
      }
    }
    return s;
  }();
  return *state;
}

}  // namespace

TimePoint Now() {
  SetClock& state = State();
  std::lock_guard lock(state.mutex);
  return state.set ? state.at : Clock::now();
}

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(Now().time_since_epoch()).count();
}

Date LocalNow() {
  const std::time_t now = static_cast<std::time_t>(NowSeconds());
  std::tm local{};
  localtime_r(&now, &local);
  return Date::FromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                         local.tm_sec);
}

std::string UtcNowText(const char* format) {
  const std::time_t now = static_cast<std::time_t>(NowSeconds());
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[64];
  // strftime returns 0 when the text would not fit in 64 bytes, and the result is then empty.
  const size_t length = std::strftime(text, sizeof text, format, &parts);
  return std::string(text, length);
}

void SleepUntil(TimePoint at) {
  {
    SetClock& state = State();
    std::lock_guard lock(state.mutex);
    if (state.set) {
      // A set clock only moves forward: a time that has already passed leaves it where it is.
      if (state.at < at) state.at = at;
      return;
    }
  }
  std::this_thread::sleep_until(at);
}

bool ParseUtcTime(const std::string& text, TimePoint* at) {
  int year, month, day, hour, minute, second;
  char separator = 0;
  int used = 0;
  // %n stores how many characters were matched without counting toward the 7 conversions, so the
  // text after the time can be checked.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &year, &month, &day, &separator, &hour, &minute,
                  &second, &used) != 7)
    return false;
  if (separator != 'T' && separator != ' ') return false;
  std::string_view rest = std::string_view(text).substr(static_cast<size_t>(used));
  if (!(rest.empty() || rest == "Z")) return false;
  // %2d accepts a sign, so "-1" is read; the checks for negative values refuse it.
  if (month < 1 || month > 12 || day < 1 || day > Date::DaysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 59 || hour < 0 || minute < 0 || second < 0)
    return false;
  *at = TimePoint(std::chrono::seconds(Date::FromCivil(year, month, day, hour, minute, second).Seconds()));
  return true;
}

TimePoint ParseUtcTime(const std::string& text) {
  TimePoint at;
  if (!ParseUtcTime(text, &at)) throw std::invalid_argument("not a UTC time: " + text);
  return at;
}

ScopedClock::ScopedClock(TimePoint at) {
  SetClock& state = State();
  std::lock_guard lock(state.mutex);
  m_was_set = state.set;
  m_was = state.at;
  state.set = true;
  state.at = at;
}

ScopedClock::~ScopedClock() {
  SetClock& state = State();
  std::lock_guard lock(state.mutex);
  state.set = m_was_set;
  state.at = m_was;
}

void ScopedClock::Set(TimePoint at) {
  SetClock& state = State();
  std::lock_guard lock(state.mutex);
  state.at = at;
}

void ScopedClock::Advance(Clock::duration by) {
  SetClock& state = State();
  std::lock_guard lock(state.mutex);
  state.at += by;
}

}  // namespace platform::os
