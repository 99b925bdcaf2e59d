#pragma once
#include <string>

#include "platform/hostapi/password_crypt.h"

namespace host {

// The password crypt component, registered under progid::kPasswordCrypt: AES-256-GCM under
// a key from the installation's secret and the passphrase (platform/crypto/aead_cipher.h).
// The secret is read from its file on each call, and made there on first need.
class PasswordCrypt : public platform::hostapi::PasswordCrypt {
 public:
  // The secret of the file that FINORA_SECRET_FILE or the current prefix names.
  PasswordCrypt();
  // The secret of the file at secret_path.
  explicit PasswordCrypt(std::string secret_path);

  std::string Encrypt(std::string_view plain, std::string_view passphrase, int32_t mode) override;
  std::string Decrypt(std::string_view text, std::string_view passphrase) override;

 private:
  std::string m_secret_path;  // empty: found when needed
};

}  // namespace host
