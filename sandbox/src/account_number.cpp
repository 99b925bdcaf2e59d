/*
 * Strips dots and spaces from an account number, then accepts its eleven digits only if the
 * modulus 11 control digit matches.
 */
#include "sandbox/src/account_number.h"

namespace sandbox {

std::string NorwegianAccountDigits(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
    else if (c != '.' && c != ' ') return "";
  }
  if (digits.size() != 11) return "";
  static const int kWeights[10] = {5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
  int sum = 0;
  for (int i = 0; i < 10; ++i) sum += (digits[i] - '0') * kWeights[i];
  const int remainder = sum % 11;
  // Remainder 1 would need control digit 10: no valid account has it.
  if (remainder == 1) return "";
  // Remainder 3 gives control digit 8; remainder 0 gives 0 rather than 11.
  const int control = remainder == 0 ? 0 : 11 - remainder;
  return control == digits[10] - '0' ? digits : "";
}

}  // namespace sandbox
