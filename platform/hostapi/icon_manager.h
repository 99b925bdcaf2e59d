#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/export.h"

namespace platform::hostapi {

// The host's icon manager (progid::kIconManager): gives a window one of the
// host's icons by name.
class FINORA_API IconManager : public com::Object {
 public:
  ~IconManager() override;

  // Raises ComError when there is no such window or icon.
  virtual void SetIcon(int32_t hwnd, std::string_view icon_name) = 0;

  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;
};

}  // namespace platform::hostapi
