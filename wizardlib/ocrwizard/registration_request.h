#pragma once

// The registration request that the wizard posts to the Nets API.
namespace wizard {

// One line of JSON; %1..%6 are account, organisation number, contact name, e-mail, phone
// and the agreement text id, each inside a JSON string (cloud::JsonStringContent).
inline constexpr const char* kRegisterTemplate =
    "{ \"KidLen\": 15, \"Modulus\": 10, \"Accountnumber\": \"%1\", \"Orgno\": \"%2\", "
    "\"ContactPerson\": \"%3\", "
    "\"Email\": \"%4\", \"Phone\": \"%5\", \"agreementtextid\": \"%6\"}";

}  // namespace wizard
