#pragma once
#include <string>
#include <string_view>

#include "platform/com/progid_registry.h"
#include "platform/hostapi/members.h"
#include "platform/hostapi/object_proxy.h"
#include "platform/hostapi/progids.h"

namespace platform::hostapi {

// The host's user administration: the users' properties.
class UserAdminProxy : public SessionUserProxy {
 public:
  using SessionUserProxy::SessionUserProxy;
  static UserAdminProxy Create() { return UserAdminProxy(com::CreateObject(progid::kUserAdmin)); }

  // Reads the host's users; GetProperty needs it first.
  void Init() const { Call(members::kInit); }
  // group "user"; name "fullname", "email", "phone" or "username".
  std::string GetProperty(std::string_view group, std::string_view name,
                          const Value& user_id) const {
    return Call(members::user_admin::kGetProperty, {Value(group), Value(name), user_id}).ToText();
  }
};

}  // namespace platform::hostapi
