#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/hostapi/icon_manager.h"

namespace host {

// progid::kIconManager: gives a loaded window one of the host's icons.
class IconManager : public platform::hostapi::IconManager {
 public:
  // The host's icons by name.
  static constexpr const char* kIcons[] = {"KOR", "KOR16", "FINORA"};

  void SetIcon(int32_t hwnd, std::string_view icon_name) override;

  // The icon a loaded window was given, "" when none.
  static std::string IconOf(int32_t hwnd);
};

}  // namespace host
