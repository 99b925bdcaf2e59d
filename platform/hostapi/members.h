#pragma once
#include "platform/com/members.h"

// The host contract names its members from the object layer's one table.
namespace platform::hostapi {
namespace members = com::members;
}  // namespace platform::hostapi
