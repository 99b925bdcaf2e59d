#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/export.h"

namespace platform::crypto {

// Standard Base64 (RFC 4648): "+" and "/", "=" padding, no line breaks; "" for no bytes.
FINORA_API std::string Base64Encode(std::string_view bytes);

// The bytes of a standard Base64 text with its padding; blanks and line breaks are
// ignored. Nothing when the text is not Base64.
FINORA_API std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace platform::crypto
