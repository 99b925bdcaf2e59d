#include "platform/hostapi/user_admin.h"

#include "platform/com/dispatch.h"

namespace platform::hostapi {

UserAdmin::~UserAdmin() = default;

Value UserAdmin::Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) {
  if (kind == com::InvokeKind::Put) {
    if (com::MemberIs(member, "us")) {
      us(com::ArgObject(args, args.size() - 1));
      return {};
    }
    com::ThrowNoSuchMember(member);
  }
  if (com::MemberIs(member, "Init")) {
    Init();
    return {};
  }
  if (com::MemberIs(member, "GetProperty")) {
    return Value(GetProperty(com::ArgText(args, 0), com::ArgText(args, 1), com::Arg(args, 2)));
  }
  com::ThrowNoSuchMember(member);
}

}  // namespace platform::hostapi
