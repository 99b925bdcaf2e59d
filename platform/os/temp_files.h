#pragma once
#include <string>
#include <string_view>

#include "platform/core/export.h"

namespace platform::os {

// The user's temporary folder: TMPDIR when set and not empty, else /tmp; always ends in "/".
FINORA_API std::string TempFolder();

// Makes a new, empty file "<folder><first three characters of prefix><hex>.TMP", where
// <hex> is one to four upper-case hexadecimal digits chosen so that the name is free; the
// file is created exclusively with mode 0600, so the name stays taken across calls and
// processes. Gives the path, or "" when no file could be made (no such folder, no right,
// all numbers taken, or a prefix that would leave the folder).
FINORA_API std::string TempFileName(std::string_view folder, std::string_view prefix);

}  // namespace platform::os
