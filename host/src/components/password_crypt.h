#pragma once
#include <memory>
#include <string>

#include "platform/hostapi/password_crypt.h"

namespace host {

class Session;

// The password crypt component, registered under progid::kPasswordCrypt: AES-256-GCM under
// a key from the installation's secret and the passphrase (platform/crypto/aead_cipher.h),
// a value given its place bound to it. The secret is read from its file on each call.
// With the host's session the secret is checked against the company database's check
// value, and made on first need where neither the database nor the prefix holds a sealed
// value; without one a missing secret is an error, never made anew.
class PasswordCrypt : public platform::hostapi::PasswordCrypt {
 public:
  // The secret of the file that FINORA_SECRET_FILE or the current prefix names.
  PasswordCrypt();
  // The secret of the file at secret_path.
  explicit PasswordCrypt(std::string secret_path);
  // The secret of the session's prefix, for the values of the session's database.
  explicit PasswordCrypt(std::weak_ptr<Session> session);

  std::string Encrypt(std::string_view plain, std::string_view passphrase, int32_t mode,
                      std::string_view bound_to = {}) override;
  std::string Decrypt(std::string_view text, std::string_view passphrase,
                      std::string_view bound_to = {}) override;

 private:
  // The secret for sealing (may_make) or opening, wiped by the caller.
  std::string Secret(bool may_make) const;

  std::string m_secret_path;  // empty: found when needed
  std::weak_ptr<Session> m_session;
};

}  // namespace host
