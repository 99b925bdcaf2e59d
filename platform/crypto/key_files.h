#pragma once
#include <string>
#include <string_view>

#include "platform/core/export.h"

// Key files a user offers for a key pair's two slots, read with OpenSSL, and what may be
// stored of them. A file is taken only for the slot it is made for.
namespace platform::crypto {

// The smallest RSA key taken.
inline constexpr int kMinKeyFileBits = 2048;

enum class KeyFileCheck {
  kTaken,
  kNotAKey,        // no key at all
  kPrivateKey,     // a private key offered as the public one
  kPublicKey,      // a public key offered as the private one
  kNotRsa,         // a key, but not RSA
  kTooShort,       // RSA below kMinKeyFileBits
  kWeakExponent,   // RSA with a public exponent that is even, 2^16 or less, or 2^256 or more
  kWrongPassword,  // an encrypted private key the password does not open
  kNoPassword,     // a private key and no password to protect it with
  kNotThePair,     // a private key that does not belong to the stored public key
};

struct CheckedKey {
  KeyFileCheck check = KeyFileCheck::kNotAKey;
  // kTaken: what is stored: the PEM SubjectPublicKeyInfo, or the private key as PEM
  // PKCS#8 encrypted under the password as generated keys are.
  std::string pem;
};

// A public key file: PEM or DER SubjectPublicKeyInfo of an RSA key of at least
// kMinKeyFileBits with an odd public exponent e, 2^16 < e < 2^256 (under e = 1 every value
// verifies as a signature).
FINORA_API CheckedKey CheckPublicKeyFile(std::string_view content);

// A private key file, PEM or DER, encrypted under the password or not at all, of an RSA
// key of at least kMinKeyFileBits; when public_pem holds a public key, the private key must
// be its pair (a public_pem that holds no key is not compared with).
FINORA_API CheckedKey CheckPrivateKeyFile(std::string_view content, std::string_view password,
                                          std::string_view public_pem);

// The private key that opens with old_password, encrypted under new_password as generated
// keys are; "" when old_password does not open it or new_password is empty.
FINORA_API std::string ReencryptPrivateKey(std::string_view pem, std::string_view old_password,
                                           std::string_view new_password);

}  // namespace platform::crypto
