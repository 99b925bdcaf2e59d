#pragma once
#include <cstdint>
#include <string_view>

#include "platform/com/progid_registry.h"
#include "platform/hostapi/members.h"
#include "platform/hostapi/object_proxy.h"
#include "platform/hostapi/progids.h"

namespace platform::hostapi {

// The host's icon manager: gives a window one of the host's icons by name.
class IconManagerProxy : public SessionUserProxy {
 public:
  using SessionUserProxy::SessionUserProxy;
  static IconManagerProxy Create() {
    return IconManagerProxy(com::CreateObject(progid::kIconManager));
  }

  void SetIcon(int32_t hwnd, std::string_view icon_name) const {
    Call(members::icon_manager::kSetIcon, {Value(hwnd), Value(icon_name)});
  }
};

}  // namespace platform::hostapi
