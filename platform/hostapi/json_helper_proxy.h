#pragma once

#include "platform/com/progid_registry.h"
#include "platform/hostapi/members.h"
#include "platform/hostapi/object_proxy.h"
#include "platform/hostapi/progids.h"

namespace platform::hostapi {

// The host's JSON helper: a cloud reply as a table.
class JsonHelperProxy : public ObjectProxy {
 public:
  using ObjectProxy::ObjectProxy;
  static JsonHelperProxy Create() {
    return JsonHelperProxy(com::CreateObject(progid::kJsonHelper));
  }

  // The table object, or what else the helper answers for a reply it cannot read.
  Value JsonToTable(const Value& reply) const {
    return Call(members::json_helper::kJsonToTable, {reply});
  }
};

}  // namespace platform::hostapi
