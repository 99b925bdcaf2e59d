#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/src/session/database.h"

namespace host {

// The host's layouts, by name and kind, as table texts in koradmin..layouts. Names and
// kinds compare without regard to case; the command layout has the kind "".
std::optional<std::string> GetLayout(Database& db, std::string_view name, std::string_view kind);
// Enters or replaces a layout.
void PutLayout(Database& db, std::string_view name, std::string_view kind, std::string_view text);

}  // namespace host
