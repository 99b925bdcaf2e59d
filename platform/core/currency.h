#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/export.h"

namespace platform {

// Fixed point with four decimals in a signed 64-bit count of ten-thousandths:
// -922 337 203 685 477.5808 to 922 337 203 685 477.5807.
class FINORA_API Currency {
 public:
  constexpr Currency() = default;
  static constexpr Currency FromRaw(int64_t ten_thousandths) {
    Currency c;
    c.m_raw = ten_thousandths;
    return c;
  }
  static constexpr Currency FromInt(int64_t whole) { return FromRaw(whole * 10000); }
  // Rounds to four decimals, an exact half to even; nothing when out of range or not finite.
  static std::optional<Currency> FromDouble(double value);

  constexpr int64_t Raw() const { return m_raw; }
  double ToDouble() const { return static_cast<double>(m_raw) / 10000.0; }
  // Whole number, an exact half to even.
  int64_t RoundToInteger() const;
  // Plain text with "." or the given decimal separator, without trailing zeros: "12.5", "-3", "0.0001".
  std::string ToText(const std::string& decimal_separator = ".") const;

  friend constexpr auto operator<=>(Currency, Currency) = default;

 private:
  int64_t m_raw = 0;
};

}  // namespace platform
