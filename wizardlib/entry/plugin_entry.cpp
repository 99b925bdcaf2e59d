// The plug-in's one exported function: hands the host the class that it serves.
#include <memory>

#include "platform/com/plugin.h"
#include "wizardlib/entry/startup_wiz.h"

FINORA_PLUGIN_ENTRY(abi_version, registrar) {
  if (abi_version != platform::com::kPluginAbiVersion || !registrar) return false;
  registrar->Register(wizard::kStartupWizProgId, [] { return std::make_shared<wizard::StartupWiz>(); });
  return true;
}
