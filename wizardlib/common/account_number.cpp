/*
 * Checks a typed Norwegian account number. It drops the blanks around it and allows spaces and
 * dots between digits. It then asks for exactly eleven digits, the last being the modulus 11 check
 * digit of the ten before it. AccountNumberRefusal uses the same digit and separator rules to
 * choose one of three Norwegian messages.
 */
#include "wizardlib/common/account_number.h"

#include <array>

namespace wizard {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSeparator(char c) { return c == ' ' || c == '.'; }

}  // namespace

std::optional<std::string> AccountNumber(std::string_view typed) {
  // Blanks around the number are no part of it.
  while (!typed.empty() && typed.front() == ' ') typed.remove_prefix(1);
  while (!typed.empty() && typed.back() == ' ') typed.remove_suffix(1);
  // A separator at either end refuses the number: "1503.12.34562." ends in a dot.
  if (typed.empty() || !IsDigit(typed.front()) || !IsDigit(typed.back())) return std::nullopt;

  // Spaces and dots only between digits; anything else refuses the number.
  std::string digits;
  for (const char c : typed) {
    if (IsDigit(c)) {
      digits += c;
    } else if (!IsSeparator(c)) {
      return std::nullopt;
    }
  }
  // Grouping is free, but the count is not: ten or twelve digits are refused.
  if (digits.size() != 11) return std::nullopt;

  static constexpr std::array<int, 10> kWeights = {5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
  int sum = 0;
  // For 15031234562 the sum is 5+20+0+6+7+12+15+16+15+12 = 108; 108 % 11 = 9, so the check digit
  // must be 11 − 9 = 2, which is the last digit.
  for (size_t i = 0; i < kWeights.size(); ++i) sum += (digits[i] - '0') * kWeights[i];
  const int remainder = sum % 11;
  // A remainder of 1 would need the check digit 10: no account number has it.
  if (remainder == 1) return std::nullopt;
  const int check = remainder == 0 ? 0 : 11 - remainder;
  if (digits[10] - '0' != check) return std::nullopt;
  return digits;
}

std::string AccountNumberRefusal(std::string_view typed, std::string_view button) {
  const std::string again = " og trykk " + std::string(button) + " igjen.";
  std::string shown(typed);
  // An empty or all-blank entry is reported as missing.
  if (shown.find_first_not_of(' ') == std::string::npos) {
    return "Kontonummeret mangler. Skriv inn bedriftens kontonummer med 11 siffer, for eksempel "
           "1503.12.34562," + again;
  }
  size_t digits = 0;
  bool only_digits = true;
  for (const char c : shown) {
    if (IsDigit(c)) {
      ++digits;
    } else if (!IsSeparator(c)) {
      only_digits = false;
    }
  }
  // Eleven digits with only spaces and dots means the count is right, so only the check digit can
  // be wrong.
  if (only_digits && digits == 11) {
    return "«" + shown +
           "» er ikke et gyldig kontonummer: det siste sifferet (kontrollsifferet) stemmer ikke "
           "med de ti foran. Se etter feil i sifrene" + again;
  }
  return "«" + shown +
         "» er ikke et gyldig kontonummer. Et kontonummer har 11 siffer, for eksempel 1503.12.34562. "
         "Rett kontonummeret" + again;
}

}  // namespace wizard
