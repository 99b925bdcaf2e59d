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
  // With bound_to (the place the value is kept: its table, column and row), the text opens
  // only with the same bound_to, so a value moved elsewhere fails to open. bound_to is an
  // optional fourth argument of the late-bound call.
  virtual std::string Encrypt(std::string_view plain, std::string_view passphrase, int32_t mode,
                              std::string_view bound_to) = 0;
  // The plain text; "" for "". Raises ComError for a text that is altered or moved, or was
  // encrypted by another installation or with another passphrase. bound_to is an optional
  // third argument of the late-bound call; texts encrypted without one open with any.
  virtual std::string Decrypt(std::string_view text, std::string_view passphrase,
                              std::string_view bound_to) = 0;

  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;
};

}  // namespace platform::hostapi
