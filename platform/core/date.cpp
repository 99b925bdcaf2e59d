/*
 * Converts between a count of seconds from 1970-01-01 and calendar fields, using whole days as the
 * bridge. FromCivil turns year, month and day into days and adds the time of day, while every
 * field accessor splits the seconds back into days with FloorDiv and recomputes the whole civil
 * date. Floor division keeps instants before 1970 on the correct day, so negative seconds work
 * throughout.
 */
#include "platform/core/date.h"

namespace platform {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counting years from March puts the leap day at the end of the year, so January and February
  // are counted with the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era always holds 146097 days; the final constant shifts the count so that
  // 1970-01-01 gives 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
  int64_t year;
  unsigned month;
  unsigned day;
};

Civil CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2), m, d};
}

// Rounds toward negative infinity, unlike plain division: FloorDiv(-1, 86400) is -1, so one second
// before 1970 falls on 1969-12-31 with TimeOfDay 86399.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

Civil CivilOf(int64_t seconds) { return CivilFromDays(FloorDiv(seconds, 86400)); }

}  // namespace

Date Date::FromCivil(int year, int month, int day, int hour, int minute, int second) {
  // Months outside 1..12 carry into the year so that callers may step months freely.
  int64_t y = year;
  // Example: month 14 of 2024 gives m 13, the year steps to 2025 and m becomes 1, February; month
  // 0 gives December of the year before. Day and time are not checked but added as offsets, so day
  // 0 is the last day of the previous month and hour 25 runs into the next day.
  int64_t m = month - 1;
  y += FloorDiv(m, 12);
  m -= FloorDiv(m, 12) * 12;
  const int64_t days = DaysFromCivil(y, static_cast<unsigned>(m + 1), 1) + (day - 1);
  return FromSeconds(days * 86400 + int64_t(hour) * 3600 + int64_t(minute) * 60 + second);
}

int64_t Date::TimeOfDay() const { return m_seconds - FloorDiv(m_seconds, 86400) * 86400; }
int Date::Year() const { return static_cast<int>(CivilOf(m_seconds).year); }
int Date::Month() const { return static_cast<int>(CivilOf(m_seconds).month); }
int Date::Day() const { return static_cast<int>(CivilOf(m_seconds).day); }
int Date::Hour() const { return static_cast<int>(TimeOfDay() / 3600); }
int Date::Minute() const { return static_cast<int>(TimeOfDay() / 60 % 60); }
int Date::Second() const { return static_cast<int>(TimeOfDay() % 60); }

int Date::Weekday() const {
  // 1970-01-01 was a Thursday (4).
  const int64_t days = FloorDiv(m_seconds, 86400);
  // The % of a negative day count is negative or zero, hence the added 7: day -1 gives (-1 + 7 +
  // 4) % 7 = 3, a Wednesday.
  return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

int Date::DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    // Century years are leap years only when divisible by 400: 1900 gives 28, 2000 gives 29.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  // Month 0 wraps to December's entry.
  return kDays[(month - 1 + 12) % 12];
}

}  // namespace platform
