#pragma once
#include <string>

#include "platform/hostapi/members.h"
#include "platform/hostapi/object_proxy.h"

namespace platform::hostapi {

// A table object of another kind than platform::RecordTable, read by its text form.
class RecordTableProxy : public ObjectProxy {
 public:
  using ObjectProxy::ObjectProxy;

  std::string TableText() const { return Get(members::record_table::kTableText).ToText(); }
};

}  // namespace platform::hostapi
