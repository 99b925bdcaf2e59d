#pragma once
#include "host/src/bridge/net_types.h"

namespace host {

// The host's own types, registered on first use: "Kor.Mailing.MailService" in
// "Kor.Mailing.dll". They live here, above both the bridge and the services, so that a
// service may be a NetInstance without the bridge knowing it.
const NetTypeRegistry& HostNetTypes();

inline constexpr const char* kMailAssembly = "Kor.Mailing.dll";
inline constexpr const char* kMailServiceType = "Kor.Mailing.MailService";

}  // namespace host
