#pragma once
#include <string>
#include <vector>

#include "host/src/config/host_config.h"

namespace host {

// The folder of the module's plug-ins and their data: FINORA_PLUGIN_DIR, else the folder
// of the running program, where the build puts them.
std::string PluginFolder();

// Enters the two plug-ins' ProgIDs in the ProgID registry; each library is loaded on the
// first creation of its class.
void RegisterModulePlugins();

// The module's install: copies each patch file found beside the plug-ins into the host's
// patch folder, replacing an older copy atomically. Returns the names of the files that
// changed; a second install of the same files changes nothing. Raises ComError when the
// module has no patch file or the folder cannot be written.
std::vector<std::string> InstallModuleFiles(const HostConfig& config);

}  // namespace host
