#pragma once
#include <string>
#include <string_view>

// The registration request that the wizard posts to the Nets API.
namespace wizard {

// One line of JSON; %1..%6 are account, organisation number, contact name, e-mail, phone
// and the agreement text id, each inside a JSON string.
inline constexpr const char* kRegisterTemplate =
    "{ \"KidLen\": 15, \"Modulus\": 10, \"Accountnumber\": \"%1\", \"Orgno\": \"%2\", "
    "\"ContactPerson\": \"%3\", "
    "\"Email\": \"%4\", \"Phone\": \"%5\", \"agreementtextid\": \"%6\"}";

// The text as the content of a JSON string: quotation mark, backslash and control
// characters escaped, everything else as it stands. A value the user typed can then
// neither end its string early nor add members to the request.
std::string JsonStringContent(std::string_view text);

}  // namespace wizard
