/*
 * Computes HMAC-SHA256 with OpenSSL's one-shot HMAC call into a stack buffer and returns the raw
 * MAC bytes as a string, raising ComError when the call fails.
 */
#include "platform/crypto/hmac_sha256.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "platform/core/com_error.h"

namespace platform::crypto {

std::string HmacSha256(std::string_view key, std::string_view message) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int mac_length = 0;
  // HMAC() wants a non-null key pointer even for an empty key.
  static const unsigned char kNoKey = 0;
  const void* key_data = key.empty() ? &kNoKey : static_cast<const void*>(key.data());
  const auto* data = reinterpret_cast<const unsigned char*>(message.data());
  // An empty message also passes the one-byte dummy as its pointer, with length zero, so no byte
  // of it is read.
  if (HMAC(EVP_sha256(), key_data, static_cast<int>(key.size()), message.empty() ? &kNoKey : data,
           message.size(), mac, &mac_length) == nullptr) {
    throw ComError(kErrInvalidProcedureCall, "HMAC-SHA256 failed");
  }
  return std::string(reinterpret_cast<const char*>(mac), mac_length);
}

}  // namespace platform::crypto
