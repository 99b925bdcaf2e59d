/*
 * Value holds one of several kinds in a variant; the As accessors return the held alternative only
 * and throw a type mismatch for any other, while the To conversions translate between kinds and
 * return nothing when a value cannot be represented. Text is read by ParseDecimal into exact
 * digits and a power of ten, which DecimalToDouble turns into a double and DecimalToCurrency into
 * an exactly rounded Currency, so text never passes through a double on its way to Currency.
 * Numbers are read and written with the separators of the RegionalSettings passed in, whatever the
 * C locale.
 */
#include "platform/core/value.h"

#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/core/com_error.h"
#include "platform/core/utf8.h"

namespace platform {

namespace {

[[noreturn]] void TypeMismatch() { throw ComError(kErrTypeMismatch, "Type mismatch"); }

// A number as written: sign, significant digits and a power of ten (value = digits * 10^exponent).
struct Decimal {
  bool negative = false;
  // Trailing zeros are kept, so 1,50 has digits 150 and exponent -2.
  std::string digits;  // no leading zeros; empty for zero
  long exponent = 0;
};

// Besides ASCII blanks, the two-byte UTF-8 no-break space counts as one blank; len reports how
// many bytes to skip.
bool IsBlankAt(std::string_view text, size_t i, size_t& len) {
  if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n') {
    len = 1;
    return true;
  }
  if (text.substr(i, 2) == "\u00A0") {
    len = 2;
    return true;
  }
  return false;
}

std::string_view TrimBlanks(std::string_view text) {
  size_t len = 0;
  while (!text.empty() && IsBlankAt(text, 0, len)) text.remove_prefix(len);
  for (;;) {
    if (text.empty()) break;
    if (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n') {
      text.remove_suffix(1);
    } else if (text.size() >= 2 && text.substr(text.size() - 2) == "\u00A0") {
      text.remove_suffix(2);
    } else {
      break;
    }
  }
  return text;
}

bool StartsWithAt(std::string_view text, size_t i, std::string_view what) {
  // An empty separator never matches, so an empty decimal or grouping setting is simply not
  // recognized.
  return !what.empty() && text.substr(i, what.size()) == what;
}

std::optional<Decimal> ParseDecimal(std::string_view text, const RegionalSettings& rs) {
  text = TrimBlanks(text);
  Decimal d;
  size_t i = 0;
  // At most one sign, and only before the digits.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) d.negative = text[i++] == '-';
  // A no-break space grouping separator is typed as a plain space just as often.
  const bool space_groups = rs.grouping_separator == "\u00A0" || rs.grouping_separator == " ";
  std::string all_digits;
  long fraction_digits = 0;
  bool any_digit = false;
  bool in_fraction = false;
  while (i < text.size()) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      all_digits += c;
      if (in_fraction) ++fraction_digits;
      any_digit = true;
      ++i;
    } else if (!in_fraction && StartsWithAt(text, i, rs.decimal_separator)) {
      // The decimal separator is tried before the grouping one, so when both are equal the first
      // occurrence is read as the decimal point.
      in_fraction = true;
      i += rs.decimal_separator.size();
    } else if (!in_fraction && any_digit && StartsWithAt(text, i, rs.grouping_separator)) {
      // Grouping separators are accepted only after a digit and before the decimal separator, and
      // their positions are not checked: with Norwegian settings "1 234,5" and "12 34,5" both give
      // digits 12345 and exponent -1.
      i += rs.grouping_separator.size();
    } else if (!in_fraction && any_digit && space_groups && c == ' ') {
      ++i;
    } else {
      // Anything else ends the digits; only an exponent or the end of the text may follow, or the
      // parse fails.
      break;
    }
  }
  // Text with only a sign, only separators, or nothing at all is not a number.
  if (!any_digit) return std::nullopt;
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
    bool exp_digit = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Digits past 100000 are still consumed but no longer added, so a huge exponent cannot
      // overflow long and still ends in overflow or zero later.
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
      exp_digit = true;
      ++i;
    }
    // "1e" and "1e+" are rejected.
    if (!exp_digit) return std::nullopt;
    if (exp_negative) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;
  const size_t first = all_digits.find_first_not_of('0');
  d.digits = first == std::string::npos ? "" : all_digits.substr(first);
  // Example: "12,5e2" under a decimal comma has digits 125, one fraction digit and exponent 2,
  // giving 125 * 10^1 = 1250.
  d.exponent = exponent - fraction_digits;
  return d;
}

std::optional<double> DecimalToDouble(const Decimal& d) {
  // Zero, "-0" included, gives positive zero.
  if (d.digits.empty()) return 0.0;
  // Digits and exponent only, so the C library's own decimal point never matters.
  const std::string text = (d.negative ? "-" : "") + d.digits + "e" + std::to_string(d.exponent);
  errno = 0;
  // strtod rounds to the nearest double; a result too large becomes infinite and is rejected,
  // while underflow gives zero or a subnormal that is returned.
  const double value = std::strtod(text.c_str(), nullptr);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<Currency> DecimalToCurrency(const Decimal& d) {
  if (d.digits.empty()) return Currency();
  // The raw count is digits * 10^(exponent + 4); split the digits at that point.
  const long shift = d.exponent + 4;
  std::string whole;
  std::string rest;
  if (shift >= 0) {
    // Longer than 20 digits is far beyond the range, as 10^19 already exceeds the largest raw
    // count; testing before the zeros are appended avoids building a string for an exponent near
    // 100000. The exact limit is tested after rounding.
    if (static_cast<long>(d.digits.size()) + shift > 20) return std::nullopt;
    whole = d.digits + std::string(static_cast<size_t>(shift), '0');
  } else {
    // Example: "12,345678" has digits 12345678 and exponent -6, so shift is -2: whole "123456" and
    // rest "78", which is above half and lifts the raw count to 123457, 12.3457.
    const long keep = static_cast<long>(d.digits.size()) + shift;
    if (keep > 0) {
      whole = d.digits.substr(0, static_cast<size_t>(keep));
      rest = d.digits.substr(static_cast<size_t>(keep));
    } else {
      // Every digit lies below the fourth decimal: "0,000005" has keep -1, an empty whole and rest
      // "05", which is below half, giving zero.
      rest = std::string(static_cast<size_t>(-keep), '0') + d.digits;
    }
  }
  if (whole.size() > 20) return std::nullopt;
  unsigned __int128 raw = 0;
  for (char c : whole) raw = raw * 10 + static_cast<unsigned>(c - '0');
  if (!rest.empty()) {
    // Above half means a first dropped digit over 5, or a 5 followed by any nonzero digit.
    const bool above_half = rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string::npos);
    const bool exactly_half = rest[0] == '5' && !above_half;
    // An exact half rounds to the even count: "0,00015" has whole "1" and rest "5", so the odd raw
    // 1 becomes 2, 0.0002.
    if (above_half || (exactly_half && raw % 2 == 1)) ++raw;
  }
  // The negative range reaches one further, to -2^63.
  const unsigned __int128 limit = d.negative ? (unsigned __int128)9223372036854775808ULL
                                             : (unsigned __int128)9223372036854775807ULL;
  if (raw > limit) return std::nullopt;
  // Negating in 128 bits first keeps -2^63 representable before narrowing to int64_t.
  const int64_t signed_raw = d.negative ? static_cast<int64_t>(-static_cast<__int128>(raw)) : static_cast<int64_t>(raw);
  return Currency::FromRaw(signed_raw);
}

// Days since 1899-12-30 with the time as a fraction, as the host's date numbers are.
double DateSerial(const Date& date) {
  // Example: 1900-01-01 gives 2.0 and noon of that day 2.5; dates before the base give negative
  // numbers.
  const int64_t base = Date::FromCivil(1899, 12, 30).Seconds();
  return static_cast<double>(date.Seconds() - base) / 86400.0;
}

template <typename Int>
std::optional<Int> RoundToRange(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  // nearbyint rounds an exact half to even in the default rounding mode, so 2.5 gives 2 and 3.5
  // gives 4; for int32_t the limits convert to double exactly, so values just outside are rejected
  // rather than wrapped.
  const double rounded = std::nearbyint(value);
  if (rounded < static_cast<double>(std::numeric_limits<Int>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<Int>::max())) {
    return std::nullopt;
  }
  return static_cast<Int>(rounded);
}

// A number written by the regional settings, exact to four decimals (an exact half to
// even) for the currency range.
std::optional<Currency> ParseCurrency(std::string_view text, const RegionalSettings& rs) {
  // Shares ParseDecimal with ParseNumber, so both accept exactly the same texts.
  const auto d = ParseDecimal(text, rs);
  return d ? DecimalToCurrency(*d) : std::nullopt;
}

}  // namespace

Value Value::Null() {
  Value v;
  v.m_data = NullTag{};
  return v;
}

Value Value::FromBytes(Bytes bytes) {
  Value v;
  v.m_data = BytesBox{std::move(bytes)};
  return v;
}

ValueKind Value::Kind() const {
  // These indices must follow the order of the alternatives in m_data's variant; the last case
  // covers the byte box.
  switch (m_data.index()) {
    case 0: return ValueKind::Empty;
    case 1: return ValueKind::Null;
    case 2: return ValueKind::Long;
    case 3: return ValueKind::Double;
    case 4: return ValueKind::Currency;
    case 5: return ValueKind::Boolean;
    case 6: return ValueKind::Date;
    case 7: return ValueKind::Text;
    case 8: return ValueKind::Object;
    case 9: return ValueKind::Array;
    default: return ValueKind::Bytes;
  }
}

bool Value::IsNumeric() const {
  const ValueKind k = Kind();
  return k == ValueKind::Long || k == ValueKind::Double || k == ValueKind::Currency;
}

template <typename T>
static const T& Get(const auto& data) {
  // No conversion takes place: a Double asked for by AsLong throws even when it holds a whole
  // number.
  if (const T* p = std::get_if<T>(&data)) return *p;
  TypeMismatch();
}

int32_t Value::AsLong() const { return Get<int32_t>(m_data); }
double Value::AsDouble() const { return Get<double>(m_data); }
bool Value::AsBool() const { return Get<bool>(m_data); }
Currency Value::AsCurrency() const { return Get<Currency>(m_data); }
Date Value::AsDate() const { return Get<Date>(m_data); }
const std::string& Value::AsText() const { return Get<std::string>(m_data); }
const ObjectRef& Value::AsObject() const { return Get<ObjectRef>(m_data); }
const Value::Array& Value::AsArray() const { return Get<Array>(m_data); }
Value::Array& Value::AsArray() {
  if (Array* p = std::get_if<Array>(&m_data)) return *p;
  TypeMismatch();
}
// The bytes are stored wrapped in BytesBox and unpacked here.
const Value::Bytes& Value::AsBytes() const { return Get<BytesBox>(m_data).bytes; }

std::string Value::ToText(const RegionalSettings& rs) const {
  switch (Kind()) {
    case ValueKind::Long: return std::to_string(AsLong());
    case ValueKind::Double: return FormatDouble(AsDouble(), rs);
    case ValueKind::Currency: return AsCurrency().ToText(rs.decimal_separator);
    case ValueKind::Boolean: return AsBool() ? "True" : "False";
    case ValueKind::Date: return rs.FormatDate(AsDate());
    case ValueKind::Text: return AsText();
    // Bytes are copied unchanged, with no check that they form UTF-8.
    case ValueKind::Bytes: return std::string(AsBytes().begin(), AsBytes().end());
    // Empty, Null, Object and Array all give "".
    default: return "";
  }
}

std::optional<double> Value::ToDouble(const RegionalSettings& rs) const {
  switch (Kind()) {
    // Empty converts to 0, while Null and objects give nothing.
    case ValueKind::Empty: return 0.0;
    case ValueKind::Long: return static_cast<double>(AsLong());
    // A NaN or infinite double gives nothing.
    case ValueKind::Double: return std::isfinite(AsDouble()) ? std::optional(AsDouble()) : std::nullopt;
    case ValueKind::Currency: return AsCurrency().ToDouble();
    // True converts to -1, false to 0.
    case ValueKind::Boolean: return AsBool() ? -1.0 : 0.0;
    case ValueKind::Date: return DateSerial(AsDate());
    case ValueKind::Text: return ParseNumber(AsText(), rs);
    default: return std::nullopt;
  }
}

std::optional<Currency> Value::ToCurrency(const RegionalSettings& rs) const {
  switch (Kind()) {
    case ValueKind::Empty: return Currency();
    case ValueKind::Long: return Currency::FromInt(AsLong());
    case ValueKind::Currency: return AsCurrency();
    case ValueKind::Boolean: return Currency::FromInt(AsBool() ? -1 : 0);
    case ValueKind::Text: return ParseCurrency(AsText(), rs);
    case ValueKind::Double:
    case ValueKind::Date: {
      // Double and Date go through their double value and FromDouble rounding; a date becomes its
      // day number, noon of 1900-01-01 giving 2.5.
      const auto d = ToDouble(rs);
      return d ? Currency::FromDouble(*d) : std::nullopt;
    }
    default: return std::nullopt;
  }
}

std::optional<int32_t> Value::ToInt32(const RegionalSettings& rs) const {
  switch (Kind()) {
    case ValueKind::Long: return AsLong();
    case ValueKind::Currency: {
      // Currency rounds with RoundToInteger, an exact half to even, without passing through a
      // double.
      const int64_t whole = AsCurrency().RoundToInteger();
      if (whole < std::numeric_limits<int32_t>::min() || whole > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
      }
      return static_cast<int32_t>(whole);
    }
    default: {
      const auto d = ToDouble(rs);
      return d ? RoundToRange<int32_t>(*d) : std::nullopt;
    }
  }
}

std::optional<int16_t> Value::ToInt16(const RegionalSettings& rs) const {
  const auto whole = ToInt32(rs);
  // The range is checked after rounding, so 32767.4 gives 32767 and 32767.6 gives nothing.
  if (!whole || *whole < std::numeric_limits<int16_t>::min() || *whole > std::numeric_limits<int16_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int16_t>(*whole);
}

std::optional<bool> Value::ToBool(const RegionalSettings& rs) const {
  switch (Kind()) {
    case ValueKind::Boolean: return AsBool();
    case ValueKind::Empty: return false;
    case ValueKind::Text:
      // Only "true" and "false", in any case and with surrounding blanks, are read as words; other
      // text must parse as a number, any nonzero value being true.
      if (utf8::EqualsIgnoreCase(utf8::Trim(AsText()), "true")) return true;
      if (utf8::EqualsIgnoreCase(utf8::Trim(AsText()), "false")) return false;
      [[fallthrough]];
    default: {
      const auto d = ToDouble(rs);
      return d ? std::optional(*d != 0.0) : std::nullopt;
    }
  }
}

bool operator==(const Value& a, const Value& b) { return a.m_data == b.m_data; }

std::optional<double> ParseNumber(std::string_view text, const RegionalSettings& rs) {
  const auto d = ParseDecimal(text, rs);
  return d ? DecimalToDouble(*d) : std::nullopt;
}

std::string FormatDouble(double value, const RegionalSettings& rs) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
  if (value == 0.0) return "0";  // also for -0
  // to_chars is independent of the C locale; it writes "." and a lower-case exponent.
  char buf[64];
  // Fifteen significant digits in general format hide binary noise: 0.1 + 0.2 prints "0.3" rather
  // than its 17-digit form.
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  std::string text(buf, result.ptr);
  for (char& c : text) {
    // The exponent letter is upper-cased, so 1e20 is written "1E+20".
    if (c == 'e') c = 'E';
  }
  // Only the decimal point is replaced; no grouping separators are inserted, so ParseNumber reads
  // the result back under the same settings.
  return utf8::ReplaceAll(text, ".", rs.decimal_separator);
}

}  // namespace platform
