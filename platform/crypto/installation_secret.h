#pragma once
#include <string>
#include <string_view>

#include "platform/core/export.h"

namespace platform::crypto {

// The file of the installation's own secret: the setting FINORA_SECRET_FILE, else
// "installation.key" in the prefix given (the current prefix when none is given). Raises
// ComError when neither names a place.
FINORA_API std::string InstallationSecretPath(std::string_view prefix);
FINORA_API std::string InstallationSecretPath();

// The installation's 32-byte secret from its file (Base64 on one line, mode 0600). A
// missing file is made once, atomically: a new random secret written beside it and linked
// into place, so that two processes that both find none end with the same one. Raises
// ComError when the file cannot be read or made, is not 32 bytes of Base64, or can be read
// by others than its owner; an unreadable secret is never replaced, as every value
// encrypted under it would be lost.
FINORA_API std::string LoadInstallationSecret(const std::string& path);

}  // namespace platform::crypto
