#pragma once
#include <string_view>
#include <vector>

#include "platform/com/progid_registry.h"
#include "platform/hostapi/members.h"
#include "platform/hostapi/object_proxy.h"
#include "platform/hostapi/progids.h"

namespace platform::hostapi {

// The host's list helper: fills a list control from a layout and a records table. The
// tables go by reference and may come back as other table objects, which the caller keeps.
class ListHelperProxy : public SessionUserProxy {
 public:
  using SessionUserProxy::SessionUserProxy;
  static ListHelperProxy Create() {
    return ListHelperProxy(com::CreateObject(progid::kListHelper));
  }

  void RCSetup(const Value& list, Value& layout, bool flag, const Value& images,
               std::string_view text, Value& table) const {
    std::vector<Value> args{list, layout, Value(flag), images, Value(text), table};
    CallByRef(members::list_helper::kRCSetup, args);
    layout = args[1];
    table = args[5];
  }
  void RCClear(const Value& list) const { Call(members::list_helper::kRCClear, {list}); }
  void RCFillfromCT(const Value& list, Value& records, bool flag) const {
    std::vector<Value> args{list, records, Value(flag)};
    CallByRef(members::list_helper::kRCFillfromCT, args);
    records = args[1];
  }
};

}  // namespace platform::hostapi
