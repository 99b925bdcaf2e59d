#pragma once
#include <string>
#include <string_view>

#include "platform/core/export.h"

namespace platform::crypto {

// The SHA-256 of the DER SubjectPublicKeyInfo of a PEM public key ("BEGIN PUBLIC KEY"),
// the digest that `openssl pkey -pubin -outform DER | sha256sum` prints, as 32 upper-case
// hex pairs separated by ":" ("3F:A0:...").  Raises ComError (kErrInvalidData) for a text
// that holds no public key.
FINORA_API std::string PublicKeyFingerprint(std::string_view pem);

// An RSA public key's size in bits and its public exponent in decimal, as a key letter
// tells them. Raises ComError (kErrInvalidData) for a text that holds no RSA public key.
struct RsaNumbers {
  int bits = 0;
  std::string exponent;
};
FINORA_API RsaNumbers RsaPublicKeyNumbers(std::string_view pem);

}  // namespace platform::crypto
