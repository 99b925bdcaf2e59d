#include "platform/core/currency.h"

#include <cmath>
#include <limits>

namespace platform {

std::optional<Currency> Currency::FromDouble(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  // nearbyint rounds an exact half to even in the default rounding mode.
  const double scaled = std::nearbyint(value * 10000.0);
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (scaled >= 9223372036854775808.0 || scaled < -9223372036854775808.0) return std::nullopt;
  return FromRaw(static_cast<int64_t>(scaled));
}

int64_t Currency::RoundToInteger() const {
  int64_t whole = m_raw / 10000;
  const int64_t rest = m_raw % 10000;  // same sign as m_raw
  if (rest > 5000 || (rest == 5000 && (whole % 2 != 0))) ++whole;
  if (rest < -5000 || (rest == -5000 && (whole % 2 != 0))) --whole;
  return whole;
}

std::string Currency::ToText(const std::string& decimal_separator) const {
  const bool negative = m_raw < 0;
  // Work in unsigned so that the most negative value has a magnitude.
  const uint64_t magnitude = negative ? uint64_t(0) - static_cast<uint64_t>(m_raw) : static_cast<uint64_t>(m_raw);
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / 10000);
  uint64_t fraction = magnitude % 10000;
  if (fraction != 0) {
    std::string digits = std::to_string(fraction);
    digits.insert(0, 4 - digits.size(), '0');
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    text += decimal_separator + digits;
  }
  return text;
}

}  // namespace platform
