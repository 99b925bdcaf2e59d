#pragma once
#include <string>
#include <string_view>

#include "platform/core/export.h"

namespace platform::os {

// The folder that holds a machine's state (registry hives, the host's program folder,
// per-user settings), named by FINORA_PREFIX; "" when unset.
FINORA_API std::string Prefix();

// A site value or secret that has a fixed default: the environment variable of that
// name, else the line "NAME=value" of the prefix's file "finora.conf", else the default.
// Blank lines and lines starting with "#" in the file are ignored.
FINORA_API std::string SiteSetting(std::string_view name, std::string_view fallback);

// The same as a whole number; the default when unset or not a number.
FINORA_API long SiteSettingNumber(std::string_view name, long fallback);

}  // namespace platform::os
