#pragma once
#include <cstdint>
#include <string_view>

#include "platform/os/registry.h"

namespace setuplib::Registry_Management {

// Writes text as a string value under value_name of the key below root, creating the key
// and any missing key above it. Returns the Win32 result code, 0 on success; never raises.
int32_t SetStringValue(platform::os::HKEY root, std::string_view key_path,
                       std::string_view value_name, std::string_view text);

}  // namespace setuplib::Registry_Management
