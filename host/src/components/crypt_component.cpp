/*
 * Builds the crypt component's keyed result from the mode, the text and the passphrase.
 */
#include "host/src/components/crypt_component.h"

#include "platform/crypto/base64.h"
#include "platform/crypto/hmac_sha256.h"

namespace host {

std::string KeyedTransform(std::string_view text, std::string_view passphrase, int32_t mode) {
  // The colon separates the mode from the text, so mode 1 with "x" hashes "1:x".
  const std::string message = std::to_string(mode) + ":" + std::string(text);
  return platform::crypto::Base64Encode(platform::crypto::HmacSha256(passphrase, message));
}

}  // namespace host
