#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/export.h"

namespace platform::hostapi {

// The RSA key pair generator (progid::kKeyPair): makes a pair, then gives out the private
// key, protected by the password set before, and the public key as texts, and writes a
// text to a file.
class FINORA_API KeyPair : public com::Object {
 public:
  ~KeyPair() override;

  // 1 when a pair of that size and public exponent was made.
  virtual int32_t Generate(int32_t bits, int32_t exponent) = 0;
  // The password that protects the private key text asked for next (write-only).
  virtual void Password(std::string_view password) = 0;
  // The private key text in the given format, protected by the password.
  virtual std::string PrivateKeyText(int32_t format) = 0;
  virtual std::string PublicKeyText() = 0;
  virtual void SaveText(std::string_view text, std::string_view path) = 0;

  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;
};

}  // namespace platform::hostapi
