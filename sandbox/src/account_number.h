#pragma once
#include <string>
#include <string_view>

namespace sandbox {

// The eleven digits of a Norwegian bank account number written as "1234.56.78903",
// "1234 56 78903" or "12345678903"; "" when the text is no such number (wrong length,
// other characters, or a control digit that fails modulus 11).
std::string NorwegianAccountDigits(std::string_view text);

}  // namespace sandbox
