#pragma once
#include <string>

#include "platform/hostapi/crypt_component.h"

namespace host {

// HMAC-SHA256 keyed with the passphrase over the mode and the text, in Base64: the same
// text, passphrase and mode always give the same result, and nothing else does in practice.
std::string KeyedTransform(std::string_view text, std::string_view passphrase, int32_t mode);

// The crypt component, registered under progid::kCrypt.
class CryptComponent : public platform::hostapi::CryptComponent {
 public:
  std::string Crypt(std::string_view text, std::string_view passphrase, int32_t mode) override {
    return KeyedTransform(text, passphrase, mode);
  }
};

}  // namespace host
