#pragma once
#include <string>
#include <string_view>

namespace host {

// The proof of origin that the host expects from a module's set-up class: the crypt
// component's transform of the class's ProgID with the host's copy of the module's
// passphrase and mode (FINORA_TRUST_PASSPHRASE, FINORA_TRUST_MODE).
std::string ExpectedTrustProof(std::string_view progid);

// True when proof is the expected one; an empty proof never is.
bool IsTrusted(std::string_view progid, std::string_view proof);

}  // namespace host
