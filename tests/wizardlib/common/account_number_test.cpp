#include "wizardlib/common/account_number.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wizard {
namespace {

TEST(AccountNumber, ElevenDigitsWithTheirCheckDigitGroupedBySpacesOrDots) {
  const struct {
    const char* typed;
    const char* number;  // nullptr: refused
  } cases[] = {
      {"15031234562", "15031234562"},
      {"1503.12.34562", "15031234562"},
      {"1503 12 34562", "15031234562"},
      {"  1503 12 34562 ", "15031234562"},
      {"1503. 12 .34562", "15031234562"},
      {"15031200080", "15031200080"},  // check digit 0: the sum divides by 11
      {"", nullptr},
      {"   ", nullptr},
      {"15031234563", nullptr},   // wrong check digit
      {"1503123456", nullptr},    // ten digits
      {"150312345620", nullptr},  // twelve digits
      {"15031200030", nullptr},   // its ten digits would need the check digit 10
      {"1503-12-34562", nullptr},
      {".15031234562", nullptr},
      {"15031234562.", nullptr},
      {"15031234562?x=1", nullptr},
      {"15031234562/../15037654326", nullptr},
      {"../../../nets/register", nullptr},
      {"..", nullptr},
      {"1503\t12\t34562", nullptr},
      {"１５０３１２３４５６２", nullptr},  // full-width digits are not ours
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::optional<std::string> number = AccountNumber(c.typed);
    if (c.number == nullptr) {
      EXPECT_FALSE(number.has_value()) << *number;
    } else {
      EXPECT_EQ(number, c.number);
    }
  }
}

TEST(AccountNumber, TheRefusalSaysWhatToDoInNorwegian) {
  EXPECT_THAT(AccountNumberRefusal(""), ::testing::StartsWith("Kontonummeret mangler."));
  EXPECT_THAT(AccountNumberRefusal("  "), ::testing::StartsWith("Kontonummeret mangler."));
  const std::string refusal = AccountNumberRefusal("1503.12.3456");
  EXPECT_THAT(refusal, ::testing::StartsWith("«1503.12.3456» er ikke et gyldig kontonummer."));
  EXPECT_THAT(refusal, ::testing::HasSubstr("Et kontonummer har 11 siffer"));
  EXPECT_THAT(refusal, ::testing::HasSubstr("trykk Fullfør igjen"));
  // Not eleven digits, or eleven whose check digit does not match: each told its own cause.
  EXPECT_THAT(AccountNumberRefusal("abcdefghijk", "Neste"),
              ::testing::AllOf(::testing::HasSubstr("Et kontonummer har 11 siffer"),
                               ::testing::HasSubstr("trykk Neste igjen")));
  const std::string check_digit = AccountNumberRefusal("1503.12.34563");
  EXPECT_THAT(check_digit, ::testing::HasSubstr("kontrollsifferet"));
  EXPECT_THAT(check_digit, ::testing::Not(::testing::HasSubstr("11 siffer")));
}

}  // namespace
}  // namespace wizard
