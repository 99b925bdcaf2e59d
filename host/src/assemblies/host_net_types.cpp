/*
 * Builds, once on first call, a registry that maps the mail assembly and type to
 * MailService::Create.
 */
#include "host/src/assemblies/host_net_types.h"

#include "host/src/mail/mail_service.h"

namespace host {

const NetTypeRegistry& HostNetTypes() {
  static const NetTypeRegistry types = [] {
    NetTypeRegistry registry;
    registry.Register(kMailAssembly, kMailServiceType, &MailService::Create);
    return registry;
  }();
  return types;
}

}  // namespace host
