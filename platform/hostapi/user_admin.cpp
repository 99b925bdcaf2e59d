/*
 * Routes late-bound calls to the virtual members. A put of us passes its last argument as the
 * session object. Init takes no arguments. GetProperty takes three arguments and returns its text
 * as a Value. Any other member or put throws.
 */
#include "platform/hostapi/user_admin.h"

#include "platform/com/dispatch.h"
#include "platform/hostapi/members.h"

namespace platform::hostapi {

UserAdmin::~UserAdmin() = default;

Value UserAdmin::Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) {
  if (kind == com::InvokeKind::Put) {
    if (com::MemberIs(member, members::kus)) {
      // The value being put is the last argument.
      us(com::ArgObject(args, args.size() - 1));
      return {};
    }
    com::ThrowNoSuchMember(member);
  }
  if (com::MemberIs(member, members::kInit)) {
    Init();
    return {};
  }
  if (com::MemberIs(member, members::user_admin::kGetProperty)) {
    return Value(GetProperty(com::ArgText(args, 0), com::ArgText(args, 1), com::Arg(args, 2)));
  }
  com::ThrowNoSuchMember(member);
}

}  // namespace platform::hostapi
