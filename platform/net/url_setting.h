#pragma once
#include <string>
#include <string_view>

#include "platform/core/export.h"

namespace platform::net {

// A site setting that holds an address: the value (surrounding blanks removed), or the
// default when it is unset or empty. A value that is no absolute http or https URL with a
// server raises ComError kErrInvalidProcedureCall naming the setting and the value, so
// that "127.0.0.1:8787" is caught where it is read and not as a puzzling reply later.
FINORA_API std::string UrlSetting(std::string_view name, std::string_view fallback);

}  // namespace platform::net
