#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace wizard {

// A Norwegian bank account number as a person types it: eleven digits, often grouped with
// spaces or dots ("1503.12.34562", "1503 12 34562"). The digits alone when the text is
// such a number and its last digit is the modulus 11 check digit of the ten before it;
// unset for anything else, so that nothing but a number reaches a request.
std::optional<std::string> AccountNumber(std::string_view typed);

// What a person is told when the number is refused, in Norwegian: that it is missing, that
// it is not eleven digits, or that its check digit does not match; button is the one to
// press again once it is mended.
std::string AccountNumberRefusal(std::string_view typed, std::string_view button = "Fullfør");

}  // namespace wizard
