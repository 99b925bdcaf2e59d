#pragma once
#include <string>
#include <string_view>

#include "platform/core/export.h"

struct evp_pkey_st;

namespace platform::crypto {

// The work factor of the password that protects a private key text (PBKDF2-HMAC-SHA256).
inline constexpr int kPrivateKeyPbkdf2Iterations = 600000;

// An RSA key pair and its two text forms, both as `openssl pkey` reads them.
class FINORA_API RsaKeyPair {
 public:
  // A new pair of that many bits (2048 to 16384) and that public exponent (odd, at least
  // 3). Raises ComError for other sizes or exponents, or when the crypto library fails.
  static RsaKeyPair Generate(int bits, long exponent);

  // Takes over an RSA key read elsewhere, such as from a file the user offered.
  static RsaKeyPair Adopt(evp_pkey_st* key) { return RsaKeyPair(key); }

  RsaKeyPair(RsaKeyPair&& other) noexcept;
  RsaKeyPair& operator=(RsaKeyPair&& other) noexcept;
  RsaKeyPair(const RsaKeyPair&) = delete;
  RsaKeyPair& operator=(const RsaKeyPair&) = delete;
  ~RsaKeyPair();

  int Bits() const;

  // PEM PKCS#8 EncryptedPrivateKeyInfo: AES-256-CBC under a key from the password by
  // PBKDF2-HMAC-SHA256 with kPrivateKeyPbkdf2Iterations and a random salt. Raises ComError
  // for an empty password: a private key is never given out unprotected.
  std::string EncryptedPrivateKeyPem(std::string_view password) const;

  // PEM SubjectPublicKeyInfo ("BEGIN PUBLIC KEY").
  std::string PublicKeyPem() const;

 private:
  explicit RsaKeyPair(evp_pkey_st* key) : m_key(key) {}
  evp_pkey_st* m_key;
};

}  // namespace platform::crypto
