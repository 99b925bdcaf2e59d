/*
 * Checks Value's conversions under two RegionalSettings. The Norwegian settings use a comma
 * decimal separator and a dd.MM.yyyy date; the English ones built here use a dot, comma grouping
 * and MM/dd/yyyy. Text output, text-to-Currency parsing, whole-number rounding and ranges, Boolean
 * reading and strict access are each pinned case by case. Currency is held as a raw integer of
 * ten-thousandths, so raw 125000 prints as 12,5.
 */
#include "platform/core/value.h"

#include <gtest/gtest.h>

#include "platform/core/com_error.h"

namespace platform {
namespace {

const RegionalSettings kNo = RegionalSettings::Norwegian();
// Only the two separators and the date pattern are set; every other field keeps its
// RegionalSettings default.
RegionalSettings English() {
  RegionalSettings rs;
  rs.decimal_separator = ".";
  rs.grouping_separator = ",";
  rs.short_date_format = "MM/dd/yyyy";
  return rs;
}
const RegionalSettings kEn = English();

TEST(ValueText, EachKindHasItsUsualForm) {
  struct Case {
    Value value;
    const RegionalSettings* rs;
    std::string text;
  } cases[] = {
      {Value(), &kNo, ""},
      {Value::Null(), &kNo, ""},
      {Value(42), &kNo, "42"},
      {Value(-7), &kNo, "-7"},
      {Value(1.5), &kNo, "1,5"},
      {Value(1.5), &kEn, "1.5"},
      {Value(0.1 + 0.2), &kEn, "0.3"},
      {Value(1e20), &kNo, "1E+20"},
      {Value(1.5e-7), &kNo, "1,5E-07"},
      {Value(-0.0), &kEn, "0"},
      {Value(Currency::FromRaw(125000)), &kNo, "12,5"},
      {Value(Currency::FromRaw(-1)), &kEn, "-0.0001"},
      {Value(true), &kNo, "True"},
      {Value(false), &kNo, "False"},
      {Value(Date::FromCivil(2024, 3, 5)), &kNo, "05.03.2024"},
      {Value(Date::FromCivil(2024, 3, 5, 14, 7, 9)), &kNo, "05.03.2024 14:07:09"},
      {Value("tekst"), &kNo, "tekst"},
  };
  // Doubles print so that 0.1 + 0.2 shows as 0.3. Very large or small magnitudes switch to an E
  // form with a signed two-digit exponent, and negative zero prints as 0. A Date whose time is
  // zero prints the date alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value.ToText(*c.rs), c.text);
  }
}

TEST(ValueConversion, TextIsReadByTheRegionalSettings) {
  struct Case {
    const char* text;
    const RegionalSettings* rs;
    std::optional<int64_t> currency_raw;
  } cases[] = {
      {"12,5", &kNo, 125000},
      {"  1\u00A0234,5 ", &kNo, 12345000},
      {"1 234", &kNo, 12340000},  // a typed space groups like the no-break space
      {"1,234.5", &kEn, 12345000},
      {"-0,00005", &kNo, 0},       // half to even at the fourth decimal
      {"0,00015", &kNo, 2},        // half to even upwards
      {"0,000151", &kNo, 2},
      {"1E3", &kEn, 10000000},
      {"922337203685477,5807", &kNo, INT64_MAX},
      {"922337203685477,5808", &kNo, std::nullopt},
      {"-922337203685477,5808", &kNo, INT64_MIN},
      {"", &kNo, std::nullopt},
      {"abc", &kNo, std::nullopt},
      {"1,2,3", &kNo, std::nullopt},  // a second decimal separator
      {",5", &kNo, 5000},
      {"1e", &kEn, std::nullopt},
      {"12abc", &kEn, std::nullopt},
  };
  // Text is trimmed of outer blanks, and a plain space or a no-break space both group digits.
  // Rounding to four decimals is half to even: 0,00015 is raw 1.5 and goes to 2, while -0,00005 is
  // raw -0.5 and goes to 0. One raw unit past INT64_MAX fails, as do empty text, a second decimal
  // separator, an exponent with no digits and trailing letters. A leading decimal separator is
  // accepted.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto cur = Value(c.text).ToCurrency(*c.rs);
    // ASSERT ends the case when presence differs, so the dereference below runs only when both
    // sides hold a value.
    ASSERT_EQ(cur.has_value(), c.currency_raw.has_value());
    if (cur) {
      EXPECT_EQ(cur->Raw(), *c.currency_raw);
    }
  }
}

TEST(ValueConversion, WholeNumbersRoundHalfToEvenAndCheckTheRange) {
  struct Case {
    Value value;
    std::optional<int32_t> int32;
    std::optional<int16_t> int16;
  } cases[] = {
      {Value(2.5), 2, 2},
      {Value(3.5), 4, 4},
      {Value(-2.5), -2, -2},
      {Value("2,5"), 2, 2},
      {Value("2,50001"), 3, 3},
      {Value(40000), 40000, std::nullopt},
      {Value(32767.5), 32768, std::nullopt},
      {Value(2147483647.0), 2147483647, std::nullopt},
      {Value(2147483648.0), std::nullopt, std::nullopt},
      {Value(Currency::FromRaw(25000)), 2, 2},
      {Value(Currency::FromRaw(35000)), 4, 4},
      {Value(true), -1, -1},
      {Value(), 0, 0},
      {Value::Null(), std::nullopt, std::nullopt},
      {Value("ord"), std::nullopt, std::nullopt},
      {Value(Value::Array{}), std::nullopt, std::nullopt},
  };
  // Rounding is half to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2, but 2,50001 lies above
  // the half and gives 3. 32767.5 rounds to the even 32768, one past the Int16 range, and
  // 2147483648 is one past Int32. True converts to -1 and an empty Value to 0, while Null,
  // non-numeric text and an array give no value.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.ToText(kNo));
    EXPECT_EQ(c.value.ToInt32(kNo), c.int32);
    EXPECT_EQ(c.value.ToInt16(kNo), c.int16);
  }
}

TEST(ValueConversion, DoubleToCurrencyRoundsAtTheFourthDecimal) {
  // 0.1 becomes raw 1000, and -1.23456 is raw -12345.6, which rounds to -12346. 1e300 lies outside
  // the raw range, so no value is given.
  EXPECT_EQ(Value(0.1).ToCurrency(kNo)->Raw(), 1000);
  EXPECT_EQ(Value(1e300).ToCurrency(kNo), std::nullopt);
  EXPECT_EQ(Value(-1.23456).ToCurrency(kNo)->Raw(), -12346);
}

TEST(ValueAccess, WrongKindRaisesTypeMismatch) {
  // AsLong reads the stored kind as it is and does not convert text, unlike the To functions, so
  // text raises kErrTypeMismatch.
  try {
    (void)Value("x").AsLong();
    FAIL() << "no error";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), kErrTypeMismatch);
  }
}

TEST(ValueBool, ReadsBooleansNumbersAndTheirTexts) {
  // Text is trimmed and read as True or False, and a number is false only at zero. Other text,
  // such as ja, gives no value.
  EXPECT_EQ(Value(true).ToBool(), true);
  EXPECT_EQ(Value("True").ToBool(), true);
  EXPECT_EQ(Value(" false ").ToBool(), false);
  EXPECT_EQ(Value(0).ToBool(), false);
  EXPECT_EQ(Value(-1).ToBool(), true);
  EXPECT_EQ(Value("ja").ToBool(), std::nullopt);
}

}  // namespace
}  // namespace platform
