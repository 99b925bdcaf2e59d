/*
 * Builds regional settings from the process locale or from a fixed Norwegian set, keeps one
 * process-wide instance behind a mutex, and formats dates by them. Locale values are read through
 * a separately created POSIX locale object, so the global C locale is neither consulted nor
 * changed. Current creates the instance on first use; SetCurrent swaps in a copy and parks the old
 * one. Date patterns are read as runs of one repeated character, each run of d, M or y standing
 * for a field.
 */
#include "platform/core/regional_settings.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/date.h"

namespace platform {

namespace {

// Turns a strftime date format ("%d.%m.%Y") into the short date pattern ("dd.MM.yyyy").
std::string PatternFromStrftime(const std::string& format) {
  std::string pattern;
  for (size_t i = 0; i < format.size(); ++i) {
    // A lone '%' at the very end is copied as a literal.
    if (format[i] != '%' || i + 1 == format.size()) {
      pattern += format[i];
      continue;
    }
    switch (format[++i]) {
      case 'd': pattern += "dd"; break;
      case 'e': pattern += "d"; break;
      case 'm': pattern += "MM"; break;
      case 'Y': pattern += "yyyy"; break;
      case 'y': pattern += "yy"; break;
      case 'D': pattern += "MM/dd/yy"; break;
      case 'F': pattern += "yyyy-MM-dd"; break;
      // Example: "%d.%m.%Y" becomes "dd.MM.yyyy"; unknown conversions are dropped, so "%a %d"
      // yields " dd".
      default: break;  // weekday and month names have no place in a short date
    }
  }
  // When the locale's format yields nothing, the default pattern is used.
  return pattern.empty() ? "MM/dd/yyyy" : pattern;
}

std::string TwoDigits(int n) {
  char buf[8];
  // Keeps only the last two digits: 2024 prints as "24", 5 as "05".
  std::snprintf(buf, sizeof buf, "%02d", n % 100);
  return buf;
}

std::mutex& CurrentMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unique_ptr<RegionalSettings>& CurrentSlot() {
  static std::unique_ptr<RegionalSettings> current;
  return current;
}

}  // namespace

RegionalSettings RegionalSettings::FromProcessLocale() {
  RegionalSettings rs;
  locale_t loc = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  // When the environment names a locale that cannot be loaded, the defaults stay.
  if (loc == static_cast<locale_t>(0)) return rs;
  const std::string radix = nl_langinfo_l(RADIXCHAR, loc);
  const std::string thousands = nl_langinfo_l(THOUSEP, loc);
  // Copied into strings before freelocale, which may invalidate what nl_langinfo_l returned.
  const std::string date_format = nl_langinfo_l(D_FMT, loc);
  freelocale(loc);
  if (!radix.empty()) rs.decimal_separator = radix;
  if (!thousands.empty()) {
    rs.grouping_separator = thousands;
  } else {
    // Locales such as "C" give no thousands separator; the other of "." and "," is then taken, so
    // grouping never equals the decimal separator and a parser can tell them apart.
    rs.grouping_separator = rs.decimal_separator == "," ? "." : ",";
  }
  rs.short_date_format = PatternFromStrftime(date_format);
  return rs;
}

RegionalSettings RegionalSettings::Norwegian() {
  RegionalSettings rs;
  rs.decimal_separator = ",";
  rs.grouping_separator = "\u00A0";
  rs.short_date_format = "dd.MM.yyyy";
  return rs;
}

const RegionalSettings& RegionalSettings::Current() {
  std::lock_guard lock(CurrentMutex());
  auto& slot = CurrentSlot();
  // FromProcessLocale runs only on the first call that finds the slot empty.
  if (!slot) slot = std::make_unique<RegionalSettings>(FromProcessLocale());
  return *slot;
}

void RegionalSettings::SetCurrent(const RegionalSettings& settings) {
  std::lock_guard lock(CurrentMutex());
  // The old object is kept alive on purpose: callers may hold a reference from Current().
  static std::vector<std::unique_ptr<RegionalSettings>> retired;
  auto& slot = CurrentSlot();
  if (slot) retired.push_back(std::move(slot));
  slot = std::make_unique<RegionalSettings>(settings);
}

std::string RegionalSettings::FormatShortDate(const Date& date) const {
  std::string out;
  const std::string& p = short_date_format;
  for (size_t i = 0; i < p.size();) {
    const char c = p[i];
    // Counts the run of equal characters starting at i: "dd" is one run of 2, "yyyy" one of 4.
    size_t run = 1;
    while (i + run < p.size() && p[i + run] == c) ++run;
    if (c == 'd') {
      out += run >= 2 ? TwoDigits(date.Day()) : std::to_string(date.Day());
    } else if (c == 'M') {
      out += run >= 2 ? TwoDigits(date.Month()) : std::to_string(date.Month());
    } else if (c == 'y') {
      // Three or more y's print the full year padded to four digits; one or two print its last two
      // digits.
      if (run >= 3) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d", date.Year());
        out += buf;
      } else {
        out += TwoDigits(date.Year());
      }
    } else {
      // Any other run is copied as it stands, separators and unknown letters alike.
      out.append(run, c);
    }
    i += run;
  }
  return out;
}

std::string RegionalSettings::FormatDate(const Date& date) const {
  std::string text = FormatShortDate(date);
  if (date.HasTime()) {
    // The time is always 24-hour with two digits per field, e.g. "05.03.2024 14:05:09" under
    // dd.MM.yyyy.
    text += " " + TwoDigits(date.Hour()) + ":" + TwoDigits(date.Minute()) + ":" + TwoDigits(date.Second());
  }
  return text;
}

}  // namespace platform
