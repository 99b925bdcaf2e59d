#include "host/src/components/password_crypt.h"

#include <utility>

#include "platform/core/com_error.h"
#include "platform/crypto/aead_cipher.h"
#include "platform/crypto/installation_secret.h"

namespace host {

PasswordCrypt::PasswordCrypt() = default;

PasswordCrypt::PasswordCrypt(std::string secret_path) : m_secret_path(std::move(secret_path)) {}

std::string PasswordCrypt::Encrypt(std::string_view plain, std::string_view passphrase,
                                   int32_t mode) {
  if (mode != 0) {
    throw platform::ComError(
        platform::kErrInvalidProcedureCall,
        "Unknown encryption mode " + std::to_string(mode) + "; only 0 is known");
  }
  if (plain.empty()) return {};
  const platform::crypto::ScopedInstallationSecret secret(m_secret_path.empty() ? platform::crypto::InstallationSecretPath()
                                            : m_secret_path);
  return platform::crypto::SealText(plain, secret.Bytes(), passphrase);
}

std::string PasswordCrypt::Decrypt(std::string_view text, std::string_view passphrase) {
  if (text.empty()) return {};
  const platform::crypto::ScopedInstallationSecret secret(m_secret_path.empty() ? platform::crypto::InstallationSecretPath()
                                            : m_secret_path);
  return platform::crypto::OpenText(text, secret.Bytes(), passphrase);
}

}  // namespace host
