#pragma once
#include <string>

#include "platform/core/export.h"

namespace platform {

class Date;

// The user's regional settings as far as the system formats and reads numbers and dates.
// Code that formats or reads takes them as an argument with Current() as the default, so
// tests and the host can choose without touching the process locale.
struct FINORA_API RegionalSettings {
  std::string decimal_separator = ".";
  std::string grouping_separator = ",";
  // Short date pattern with d, dd, M, MM, yy, yyyy; any other character is literal.
  std::string short_date_format = "MM/dd/yyyy";

  // Taken from the process locale (LC_NUMERIC, LC_TIME) as set by the environment.
  static RegionalSettings FromProcessLocale();
  // Norwegian (bokmål): decimal comma, a no-break space between digit groups, dd.MM.yyyy.
  static RegionalSettings Norwegian();

  // The settings in force for this process; FromProcessLocale() until SetCurrent is called.
  static const RegionalSettings& Current();
  static void SetCurrent(const RegionalSettings& settings);

  // The date by the short date pattern; time of day "hh:mm:ss" after a blank when not midnight.
  std::string FormatDate(const Date& date) const;
  std::string FormatShortDate(const Date& date) const;
};

}  // namespace platform
