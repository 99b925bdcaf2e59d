#pragma once
// The host that a command's options name, for every command that works on one.
#include "host/src/cli/options.h"
#include "host/src/config/host_config.h"

namespace host::cli {

// The configuration of the host in the options' prefix (made absolute and known to the
// process as FINORA_PREFIX), with the options' client and user; raises ComError when no
// prefix is given.
HostConfig ConfigOf(const Options& options);

// Commands that read a host's state refuse a prefix without one, before they read
// anything: raises ComError when the prefix holds no host.
void RequireHost(const HostConfig& config);

}  // namespace host::cli
