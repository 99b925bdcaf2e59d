#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/export.h"

namespace platform::hostapi {

// The host's password crypt component (progid::kPasswordCrypt): encrypts the passwords
// that the modules keep in the host's database, and decrypts them again. Unlike the
// proof-of-origin transform of CryptComponent, each encryption of a text differs, and
// only Decrypt gets the text back.
class FINORA_API PasswordCrypt : public com::Object {
 public:
  ~PasswordCrypt() override;

  // The encrypted text, fit for an SQL text literal; "" for "". Mode 0 is the only mode.
  virtual std::string Encrypt(std::string_view plain, std::string_view passphrase,
                              int32_t mode) = 0;
  // The plain text; "" for "". Raises ComError for a text that is altered, or was
  // encrypted by another installation or with another passphrase.
  virtual std::string Decrypt(std::string_view text, std::string_view passphrase) = 0;

  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;
};

}  // namespace platform::hostapi
