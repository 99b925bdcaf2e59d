#pragma once
#include <functional>
#include <string_view>

#include "platform/com/object.h"
#include "platform/core/export.h"

// How a plug-in library hands its public classes to the host. Each plug-in exports one
// function with C linkage, named by kPluginEntryName, that the ProgID registry calls once
// after dlopen:
//
//   FINORA_PLUGIN_ENTRY(abi_version, registrar) {
//     if (abi_version != platform::com::kPluginAbiVersion) return false;
//     registrar->Register("Vendor.Class", [] { return std::make_shared<Class>(); });
//     return true;
//   }
//
// A plug-in answers false when it was built for another ABI version; it is then not used.
namespace platform::com {

// Raised when the object layout or the calling convention between host and plug-ins
// changes, so that an old plug-in is refused instead of misbehaving.
inline constexpr int kPluginAbiVersion = 1;
inline constexpr const char* kPluginEntryName = "FinoraPluginEntry";

using Factory = std::function<ObjectRef()>;

class FINORA_API ClassRegistrar {
 public:
  virtual ~ClassRegistrar();
  virtual void Register(std::string_view progid, Factory factory) = 0;
};

using PluginEntryFunction = bool (*)(int abi_version, ClassRegistrar* registrar);

}  // namespace platform::com

#define FINORA_PLUGIN_ENTRY(abi_version, registrar)             \
  extern "C" FINORA_API bool FinoraPluginEntry(int abi_version, \
                                               ::platform::com::ClassRegistrar* registrar)
