#pragma once
#include <functional>
#include <string_view>

#include "platform/core/export.h"

namespace platform {

// Where the layers below the host report a failure that the user may meet without the
// host ever seeing it (a cloud call that failed, an opener that could not start): the
// host sets a sink that writes its log. Without a sink a report goes nowhere.
// place names the procedure ("kss.RestCall"); cause says what went wrong and never
// holds a password or token.
using FailureSink = std::function<void(std::string_view place, std::string_view cause)>;

// Sets the sink (an empty one removes it); returns the one it replaces.
FINORA_API FailureSink SetFailureSink(FailureSink sink);

// Hands the report to the sink. Never throws: reporting must not fail the caller.
FINORA_API void ReportFailure(std::string_view place, std::string_view cause);

}  // namespace platform
