#pragma once
#include <string>

#include "platform/com/progid_registry.h"
#include "platform/hostapi/members.h"
#include "platform/hostapi/object_proxy.h"
#include "platform/hostapi/progids.h"

namespace platform::hostapi {

// The host's document handler, as far as the forms use it.
class DocHandlerProxy : public SessionUserProxy {
 public:
  using SessionUserProxy::SessionUserProxy;
  static DocHandlerProxy Create() {
    return DocHandlerProxy(com::CreateObject(progid::kDocHandler));
  }

  // The organisation number of the current company.
  std::string GetOrgNo() const { return Call(members::doc_handler::kGetOrgNo).ToText(); }
};

}  // namespace platform::hostapi
