#pragma once
#include <string>
#include <string_view>

#include "platform/core/export.h"

namespace platform::crypto {

// HMAC-SHA256 of the message's bytes with the key's bytes: the 32 raw bytes of the MAC.
// A zero-length key is valid. Raises ComError when the crypto library fails.
FINORA_API std::string HmacSha256(std::string_view key, std::string_view message);

}  // namespace platform::crypto
