/*
 * Seals and opens text under the installation secret together with a passphrase. The constructor
 * chooses where the secret comes from: a session, an explicit file path or the default path.
 * Secret reads it on every call, and the caller holds it in WipedText only while it seals or
 * opens. Encrypt may make a secret; Decrypt never does.
 */
#include "host/src/components/password_crypt.h"

#include <utility>

#include "host/src/session/host_session.h"
#include "host/src/session/sealing_secret.h"
#include "platform/core/com_error.h"
#include "platform/crypto/aead_cipher.h"
#include "platform/crypto/installation_secret.h"
#include "platform/crypto/wiped_text.h"

namespace host {

PasswordCrypt::PasswordCrypt() = default;

PasswordCrypt::PasswordCrypt(std::string secret_path) : m_secret_path(std::move(secret_path)) {}

PasswordCrypt::PasswordCrypt(std::weak_ptr<Session> session) : m_session(std::move(session)) {}

// With a live session the secret goes through the company database; if the session has expired or
// was never given, the secret file is loaded as is.
std::string PasswordCrypt::Secret(bool may_make) const {
  if (const std::shared_ptr<Session> session = m_session.lock()) {
    const HostConfig& config = session->config();
    const std::string path = m_secret_path.empty()
                                 ? platform::crypto::InstallationSecretPath(config.prefix)
                                 : m_secret_path;
    // The sealed password of the company database stands in the prefix's settings.
    return SecretForDatabase(session->database(), path, may_make, !config.db_password.empty());
  }
  // Without a session may_make is ignored, so a missing secret is never made here.
  return platform::crypto::LoadInstallationSecret(
      m_secret_path.empty() ? platform::crypto::InstallationSecretPath() : m_secret_path);
}

std::string PasswordCrypt::Encrypt(std::string_view plain, std::string_view passphrase,
                                   int32_t mode, std::string_view bound_to) {
  // The mode is checked before the empty test, so a wrong mode raises even for empty text.
  if (mode != 0) {
    throw platform::ComError(
        platform::kErrInvalidProcedureCall,
        "Unknown encryption mode " + std::to_string(mode) + "; only 0 is known");
  }
  // Empty text gives empty text without reading the secret, so no secret is made for it.
  if (plain.empty()) return {};
  const platform::crypto::WipedText secret{Secret(true)};
  // An empty bound_to picks the unbound seal; Decrypt passes bound_to to OpenText in both cases.
  if (bound_to.empty()) return platform::crypto::SealText(plain, secret.bytes, passphrase);
  return platform::crypto::SealBoundText(plain, secret.bytes, passphrase, bound_to);
}

std::string PasswordCrypt::Decrypt(std::string_view text, std::string_view passphrase,
                                   std::string_view bound_to) {
  if (text.empty()) return {};
  const platform::crypto::WipedText secret{Secret(false)};
  return platform::crypto::OpenText(text, secret.bytes, passphrase, bound_to);
}

}  // namespace host
