#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/progid_registry.h"
#include "platform/hostapi/members.h"
#include "platform/hostapi/object_proxy.h"
#include "platform/hostapi/progids.h"

namespace platform::hostapi {

// The host's crypt component: the keyed transform of a text, the proof of a module's
// origin. Stored passwords go through PasswordCryptProxy.
class CryptProxy : public ObjectProxy {
 public:
  using ObjectProxy::ObjectProxy;
  static CryptProxy Create() { return CryptProxy(com::CreateObject(progid::kCrypt)); }

  std::string Crypt(std::string_view text, std::string_view passphrase, int32_t mode) const {
    return Call(members::crypt::kCrypt, {Value(text), Value(passphrase), Value(mode)}).ToText();
  }
};

}  // namespace platform::hostapi
