/*
 * Maps late-bound calls on the list helper onto its typed members; the session is set by a
 * property write to us.
 */
#include "platform/hostapi/list_helper.h"

#include "platform/com/dispatch.h"
#include "platform/hostapi/members.h"

namespace platform::hostapi {

ListHelper::~ListHelper() = default;

Value ListHelper::Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) {
  if (kind == com::InvokeKind::Put) {
    if (com::MemberIs(member, members::kus)) {
      us(com::ArgObject(args, args.size() - 1));
      return {};
    }
    com::ThrowNoSuchMember(member);
  }
  if (com::MemberIs(member, members::list_helper::kRCSetup)) {
    // Requires argument 5 so that args[0] to args[5] can be indexed directly. Those entries are
    // passed by reference, so the implementation's changes to the layout and the table stay in
    // args for the caller to read back.
    com::Arg(args, 5);
    RCSetup(args[0], args[1], com::ArgBool(args, 2), args[3], com::ArgText(args, 4), args[5]);
    return {};
  }
  if (com::MemberIs(member, members::list_helper::kRCClear)) {
    RCClear(com::Arg(args, 0));
    return {};
  }
  if (com::MemberIs(member, members::list_helper::kRCFillfromCT)) {
    com::Arg(args, 2);
    RCFillfromCT(args[0], args[1], com::ArgBool(args, 2));
    return {};
  }
  com::ThrowNoSuchMember(member);
}

}  // namespace platform::hostapi
