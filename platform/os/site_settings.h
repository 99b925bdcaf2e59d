#pragma once
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The settings file, read and written here only: "NAME=value" lines, names and values
// trimmed; blank lines and lines starting with "#" are kept but set nothing.
namespace site_settings_file {

// The file's name in the prefix: "finora.conf".
inline constexpr const char* kName = "finora.conf";
// "PREFIX/finora.conf".
FINORA_API std::string PathIn(const std::string& prefix);

// The value the text sets for the name, the first line that sets it winning; false when
// no line does.
FINORA_API bool Find(std::string_view text, std::string_view name, std::string* value);
// Every setting the text sets, the first line for a name winning.
FINORA_API std::map<std::string, std::string> Parse(std::string_view text);
// The text with every line of the chosen settings left out and the chosen ones with a
// value added at the end, each once: a value "" drops the setting.
FINORA_API std::string Replace(std::string_view text,
                               const std::vector<std::pair<std::string, std::string>>& chosen);
// The text with the settings it does not set yet added at the end.
FINORA_API std::string AddMissing(std::string_view text,
                                  const std::vector<std::pair<std::string, std::string>>& defaults);

// The prefix's file as it stands; "" when there is none.
FINORA_API std::string Read(const std::string& prefix);
// Replaces the prefix's file whole (it may hold passwords: 0600, written beside and renamed
// over); false when it could not be written.
FINORA_API bool Write(const std::string& prefix, std::string_view text);

}  // namespace site_settings_file

}  // namespace platform::os
