#pragma once
#include <optional>
#include <string>

#include "platform/crypto/rsa_key_pair.h"
#include "platform/hostapi/key_pair.h"

namespace host {

// The key pair component, registered under progid::kKeyPair: an RSA pair made in memory,
// its private key given out only as PEM PKCS#8 encrypted with the password set before
// (format 1, the only one), its public key as PEM SubjectPublicKeyInfo.
class KeyPair : public platform::hostapi::KeyPair {
 public:
  static constexpr int32_t kEncryptedPem = 1;

  ~KeyPair() override;

  int32_t Generate(int32_t bits, int32_t exponent) override;
  void Password(std::string_view password) override;
  std::string PrivateKeyText(int32_t format) override;
  std::string PublicKeyText() override;
  // Replaces the file's content atomically; the file is 0600, as it may hold a key.
  void SaveText(std::string_view text, std::string_view path) override;

 private:
  const platform::crypto::RsaKeyPair& Pair() const;

  std::optional<platform::crypto::RsaKeyPair> m_pair;
  std::string m_password;
};

}  // namespace host
