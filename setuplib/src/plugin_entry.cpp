// The plug-in's one exported function: hands the host the class that it serves.
#include <memory>

#include "platform/com/plugin.h"
#include "setuplib/src/setup.h"

FINORA_PLUGIN_ENTRY(abi_version, registrar) {
  if (abi_version != platform::com::kPluginAbiVersion || !registrar) return false;
  registrar->Register(setuplib::kSetupProgId, [] { return std::make_shared<setuplib::setup>(); });
  return true;
}
