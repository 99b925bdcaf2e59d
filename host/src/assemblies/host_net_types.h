#pragma once
#include "host/src/bridge/net_types.h"
#include "platform/hostapi/progids.h"

namespace host {

// The host's own types, registered on first use: the mail service in its assembly. They live here,
// above both the bridge and the services, so that a service may be a NetInstance without the bridge
// knowing it.
const NetTypeRegistry& HostNetTypes();

inline constexpr const char* kMailAssembly = platform::hostapi::nettype::kMailAssembly;
inline constexpr const char* kMailServiceType = platform::hostapi::nettype::kMailService;

}  // namespace host
