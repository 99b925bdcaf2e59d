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

  // bound_to: the place the value is kept (see PasswordCrypt); passed only when given.
  std::string Encrypt(std::string_view plain, std::string_view passphrase, int32_t mode,
                      std::string_view bound_to = {}) const {
    std::vector<Value> args{Value(plain), Value(passphrase), Value(mode)};
    if (!bound_to.empty()) args.emplace_back(bound_to);
    return Call(members::password_crypt::kEncrypt, std::move(args)).ToText();
  }
  std::string Decrypt(std::string_view text, std::string_view passphrase,
                      std::string_view bound_to = {}) const {
    std::vector<Value> args{Value(text), Value(passphrase)};
    if (!bound_to.empty()) args.emplace_back(bound_to);
    return Call(members::password_crypt::kDecrypt, std::move(args)).ToText();
  }
};

}  // namespace platform::hostapi
