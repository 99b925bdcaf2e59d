#pragma once
#include <compare>
#include <cstdint>

#include "platform/core/export.h"

namespace platform {

// A calendar date and time of day without a zone, to the second, as the host's dates are.
// Held as seconds from 1970-01-01 00:00:00 of the proleptic Gregorian calendar.
class FINORA_API Date {
 public:
  constexpr Date() = default;
  static Date FromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  static constexpr Date FromSeconds(int64_t seconds) {
    Date d;
    d.m_seconds = seconds;
    return d;
  }

  constexpr int64_t Seconds() const { return m_seconds; }
  int Year() const;
  int Month() const;   // 1..12
  int Day() const;     // 1..31
  int Hour() const;    // 0..23
  int Minute() const;
  int Second() const;
  int Weekday() const;  // 0 Sunday .. 6 Saturday
  bool HasTime() const { return TimeOfDay() != 0; }
  int64_t TimeOfDay() const;  // seconds since midnight
  Date DateOnly() const { return FromSeconds(m_seconds - TimeOfDay()); }
  Date AddDays(int64_t days) const { return FromSeconds(m_seconds + days * 86400); }
  Date AddMinutes(int64_t minutes) const { return FromSeconds(m_seconds + minutes * 60); }

  static int DaysInMonth(int year, int month);

  friend constexpr auto operator<=>(Date, Date) = default;

 private:
  int64_t m_seconds = 0;
};

}  // namespace platform
