#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/progid_registry.h"
#include "platform/hostapi/members.h"
#include "platform/hostapi/object_proxy.h"
#include "platform/hostapi/progids.h"

namespace platform::hostapi {

// The RSA key pair generator: makes a pair, then gives out the private key (protected by
// the password set before) and the public key as texts.
class KeyPairProxy : public ObjectProxy {
 public:
  using ObjectProxy::ObjectProxy;
  static KeyPairProxy Create() { return KeyPairProxy(com::CreateObject(progid::kKeyPair)); }

  // 1 when a pair of that size and public exponent was made.
  Value Generate(int32_t bits, int32_t exponent) const {
    return Call(members::key_pair::kGenerate, {Value(bits), Value(exponent)});
  }
  void Password(std::string_view password) const {
    Put(members::key_pair::kPassword, Value(password));
  }
  std::string PrivateKeyText(int32_t format) const {
    return Call(members::key_pair::kPrivateKeyText, {Value(format)}).ToText();
  }
  std::string PublicKeyText() const { return Call(members::key_pair::kPublicKeyText).ToText(); }
  void SaveText(std::string_view text, std::string_view path) const {
    Call(members::key_pair::kSaveText, {Value(text), Value(path)});
  }
};

}  // namespace platform::hostapi
