#pragma once
#include <string>

#include "platform/com/progid_registry.h"
#include "platform/hostapi/members.h"
#include "platform/hostapi/object_proxy.h"
#include "platform/hostapi/progids.h"
#include "platform/hostapi/rest_service_proxy.h"

namespace platform::hostapi {

// The host's cloud client: the client's storage account and a REST object that carries
// the client's identity.
class CloudClientProxy : public SessionUserProxy {
 public:
  using SessionUserProxy::SessionUserProxy;
  static CloudClientProxy Create() {
    return CloudClientProxy(com::CreateObject(progid::kCloudClient));
  }

  // The REST object; 424 or 91 when the client has none.
  RestServiceProxy Service() const {
    return RestServiceProxy(Required(Get(members::cloud_client::kService)));
  }
  // The REST object, or an unset proxy when the client has none.
  RestServiceProxy ServiceIfSet() const {
    return RestServiceProxy(OptionalObject(Get(members::cloud_client::kService)));
  }
  bool HasValidSettings() const {
    return Get(members::cloud_client::kHasValidSettings).ToBool().value_or(false);
  }
  // The storage account's name.
  std::string name() const { return Get(members::cloud_client::kname).ToText(); }
};

}  // namespace platform::hostapi
