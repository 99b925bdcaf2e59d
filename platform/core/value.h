#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/currency.h"
#include "platform/core/date.h"
#include "platform/core/export.h"
#include "platform/core/regional_settings.h"

namespace platform {

namespace com {
class Object;
}
using ObjectRef = std::shared_ptr<com::Object>;

enum class ValueKind { Empty, Null, Long, Double, Currency, Boolean, Date, Text, Object, Array, Bytes };

// The dynamically typed value that the host session, the controls and the tables hand
// over. Arrays are zero-based; Bytes is a byte array such as a downloaded document.
class FINORA_API Value {
 public:
  using Array = std::vector<Value>;
  using Bytes = std::vector<uint8_t>;

  Value() = default;  // empty
  Value(int32_t v) : m_data(v) {}
  Value(double v) : m_data(v) {}
  Value(bool v) : m_data(v) {}
  Value(Currency v) : m_data(v) {}
  Value(Date v) : m_data(v) {}
  Value(std::string v) : m_data(std::move(v)) {}
  Value(std::string_view v) : m_data(std::string(v)) {}
  Value(const char* v) : m_data(std::string(v)) {}
  Value(ObjectRef v) : m_data(std::move(v)) {}
  Value(Array v) : m_data(std::move(v)) {}
  static Value Null();
  static Value FromBytes(Bytes bytes);

  ValueKind Kind() const;
  bool IsEmpty() const { return Kind() == ValueKind::Empty; }
  bool IsNull() const { return Kind() == ValueKind::Null; }
  bool IsText() const { return Kind() == ValueKind::Text; }
  bool IsObject() const { return Kind() == ValueKind::Object; }
  bool IsArray() const { return Kind() == ValueKind::Array; }
  bool IsNumeric() const;  // Long, Double, Currency

  // Typed access; a ComError type mismatch (13) when the value holds another kind.
  int32_t AsLong() const;
  double AsDouble() const;
  bool AsBool() const;
  Currency AsCurrency() const;
  Date AsDate() const;
  const std::string& AsText() const;
  const ObjectRef& AsObject() const;  // may be an empty reference (Nothing)
  const Array& AsArray() const;
  Array& AsArray();
  const Bytes& AsBytes() const;

  // The usual text form: numbers and dates in the regional settings, booleans "True"
  // and "False", null and empty "", bytes as Latin-1 free UTF-8 text, objects and arrays "".
  std::string ToText(const RegionalSettings& rs = RegionalSettings::Current()) const;

  // Conversions that never throw: nothing when the value is null, an object or array,
  // a text that is no number, or out of range. Empty gives 0, booleans -1 and 0.
  // Whole-number targets round an exact half to even.
  std::optional<double> ToDouble(const RegionalSettings& rs = RegionalSettings::Current()) const;
  std::optional<Currency> ToCurrency(const RegionalSettings& rs = RegionalSettings::Current()) const;
  std::optional<int32_t> ToInt32(const RegionalSettings& rs = RegionalSettings::Current()) const;
  std::optional<int16_t> ToInt16(const RegionalSettings& rs = RegionalSettings::Current()) const;
  // True for a true boolean or a non-zero number; "True"/"False" texts read as such.
  std::optional<bool> ToBool(const RegionalSettings& rs = RegionalSettings::Current()) const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  struct NullTag {
    friend bool operator==(NullTag, NullTag) { return true; }
  };
  struct BytesBox {
    Bytes bytes;
    friend bool operator==(const BytesBox&, const BytesBox&) = default;
  };
  std::variant<std::monostate, NullTag, int32_t, double, Currency, bool, Date, std::string, ObjectRef,
               Array, BytesBox>
      m_data;
};

FINORA_API bool operator==(const Value& a, const Value& b);

// Reads a number written by the regional settings: optional sign, digits with grouping
// separators between them, an optional decimal part and exponent, blanks around it.
// Nothing when the text is not such a number.
FINORA_API std::optional<double> ParseNumber(std::string_view text,
                                             const RegionalSettings& rs = RegionalSettings::Current());
// A double as text: up to 15 significant digits, the regional decimal separator, exponent
// form ("1,5E+20", "1E-07") for very large or small magnitudes.
FINORA_API std::string FormatDouble(double value, const RegionalSettings& rs = RegionalSettings::Current());

}  // namespace platform
