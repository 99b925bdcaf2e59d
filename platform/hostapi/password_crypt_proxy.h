#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/progid_registry.h"
#include "platform/hostapi/members.h"
#include "platform/hostapi/object_proxy.h"
#include "platform/hostapi/progids.h"

namespace platform::hostapi {

// The host's password crypt component: the stored passwords, encrypted and decrypted
// with a passphrase.
class PasswordCryptProxy : public ObjectProxy {
 public:
  using ObjectProxy::ObjectProxy;
  static PasswordCryptProxy Create() {
    return PasswordCryptProxy(com::CreateObject(progid::kPasswordCrypt));
  }

  std::string Encrypt(std::string_view plain, std::string_view passphrase, int32_t mode) const {
    return Call(members::password_crypt::kEncrypt, {Value(plain), Value(passphrase), Value(mode)})
        .ToText();
  }
  std::string Decrypt(std::string_view text, std::string_view passphrase) const {
    return Call(members::password_crypt::kDecrypt, {Value(text), Value(passphrase)}).ToText();
  }
};

}  // namespace platform::hostapi
