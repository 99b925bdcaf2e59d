#include "host/src/update/trust_check.h"

#include <openssl/crypto.h>

#include "host/src/components/crypt_component.h"
#include "platform/os/site_settings.h"

namespace host {

namespace {
// The module's built-in values, which the module's own settings default to as well.
constexpr const char* kDefaultTrustPassphrase = "Kor32-Finora-Systemsetup-2015";
constexpr long kDefaultTrustMode = 3;
}  // namespace

std::string ExpectedTrustProof(std::string_view progid) {
  const std::string passphrase =
      platform::os::SiteSetting("FINORA_TRUST_PASSPHRASE", kDefaultTrustPassphrase);
  long mode = platform::os::SiteSettingNumber("FINORA_TRUST_MODE", kDefaultTrustMode);
  if (mode < -32768 || mode > 32767)
    mode = kDefaultTrustMode;  // a 16-bit number, as the module reads it
  return KeyedTransform(progid, passphrase, static_cast<int32_t>(mode));
}

bool IsTrusted(std::string_view progid, std::string_view proof) {
  const std::string expected = ExpectedTrustProof(progid);
  return !proof.empty() && proof.size() == expected.size() &&
         CRYPTO_memcmp(proof.data(), expected.data(), expected.size()) == 0;
}

}  // namespace host
