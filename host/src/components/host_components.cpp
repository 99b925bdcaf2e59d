/*
 * Registers four factories in the ProgID registry, each making a new component per call; the
 * password crypt component made here has no session.
 */
#include "host/src/components/host_components.h"

#include <memory>

#include "host/src/components/crypt_component.h"
#include "host/src/components/key_pair.h"
#include "host/src/components/password_crypt.h"
#include "host/src/components/patch_service.h"
#include "platform/com/progid_registry.h"
#include "platform/hostapi/progids.h"

namespace host {

void RegisterHostComponents() {
  using platform::com::RegisterClass;
  RegisterClass(platform::hostapi::progid::kPatchService,
                [] { return std::make_shared<PatchService>(); });
  RegisterClass(platform::hostapi::progid::kCrypt,
                [] { return std::make_shared<CryptComponent>(); });
  // RegisterAllHostComponents calls this first and then registers kPasswordCrypt again with the
  // session.
  RegisterClass(platform::hostapi::progid::kPasswordCrypt,
                [] { return std::make_shared<PasswordCrypt>(); });
  RegisterClass(platform::hostapi::progid::kKeyPair, [] { return std::make_shared<KeyPair>(); });
}

}  // namespace host
