#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/export.h"
#include "platform/core/value.h"

namespace platform::hostapi {

// The host's user administration (progid::kUserAdmin): the users' properties.
class FINORA_API UserAdmin : public com::Object {
 public:
  ~UserAdmin() override;

  virtual void us(ObjectRef session) = 0;
  // Reads the host's users; the other members need it first.
  virtual void Init() = 0;
  // A property of a user: group "user", name "fullname", "email", "phone" or "username",
  // and the user's id. "" for a user the host does not know; ComError for another group
  // or name, or before Init.
  virtual std::string GetProperty(std::string_view group, std::string_view name,
                                  const Value& user_id) = 0;

  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;
};

}  // namespace platform::hostapi
