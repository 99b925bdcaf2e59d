#include "host/src/components/host_components.h"

#include <memory>

#include "host/src/components/crypt_component.h"
#include "host/src/components/patch_service.h"
#include "platform/com/progid_registry.h"

namespace host {

void RegisterHostComponents() {
  using platform::com::RegisterClass;
  RegisterClass("kPatchServiceLib.kPatchService", [] { return std::make_shared<PatchService>(); });
  RegisterClass("korcryptlib.korcrypt", [] { return std::make_shared<CryptComponent>(); });
}

}  // namespace host
