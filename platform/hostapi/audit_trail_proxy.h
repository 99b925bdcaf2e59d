#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/progid_registry.h"
#include "platform/hostapi/audit_trail.h"
#include "platform/hostapi/members.h"
#include "platform/hostapi/object_proxy.h"
#include "platform/hostapi/progids.h"

namespace platform::hostapi {

// The host's audit trail, as the modules call it (see audit_trail.h).
class AuditTrailProxy : public SessionUserProxy {
 public:
  using SessionUserProxy::SessionUserProxy;
  static AuditTrailProxy Create() {
    return AuditTrailProxy(com::CreateObject(progid::kAuditTrail));
  }

  // In the session's open transaction, with the change. Returns the row's id.
  int32_t Append(std::string_view action, std::string_view table, const Value& agreement_id,
                 const AuditChanges& changes) const {
    return Call(members::audit_trail::kAppend,
                {Value(action), Value(table), agreement_id, Value(changes.Json())})
        .ToInt32()
        .value_or(0);
  }
  // RecordTable text with a header row: tid, bruker, arbeidsstasjon, handling, endringer.
  std::string History(std::string_view table, const Value& agreement_id) const {
    return Call(members::audit_trail::kHistory, {Value(table), agreement_id}).ToText();
  }
  // "" while the trail holds; else the Norwegian text that it is cut or rolled back.
  std::string CutText() const { return Call(members::audit_trail::kCutText, {}).ToText(); }
};

}  // namespace platform::hostapi
