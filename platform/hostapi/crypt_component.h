#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/export.h"

namespace platform::hostapi {

// The host's crypt component (progid::kCrypt): a deterministic keyed transform of
// a text, by which the host recognises the proof of origin that a module hands it.
class FINORA_API CryptComponent : public com::Object {
 public:
  ~CryptComponent() override;

  virtual std::string Crypt(std::string_view text, std::string_view passphrase, int32_t mode) = 0;

  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;
};

}  // namespace platform::hostapi
