/*
 * Routes late-bound calls on the audit trail to its typed members. A property put may only set the
 * session (us), and any other put is rejected. Calls choose Append, History or CutText by member
 * name.
 */
#include "platform/hostapi/audit_trail.h"

#include "platform/com/dispatch.h"
#include "platform/hostapi/members.h"

namespace platform::hostapi {

AuditTrail::~AuditTrail() = default;

Value AuditTrail::Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) {
  if (kind == com::InvokeKind::Put) {
    if (com::MemberIs(member, members::kus)) {
      // The assigned value arrives as the last argument, so the session is read from there.
      us(com::ArgObject(args, args.size() - 1));
      return {};
    }
    com::ThrowNoSuchMember(member);
  }
  if (com::MemberIs(member, members::audit_trail::kAppend)) {
    // The agreement id goes through as a Value without conversion, so a numeric or text id is kept
    // as the caller gave it.
    return Value(Append(com::ArgText(args, 0), com::ArgText(args, 1), com::Arg(args, 2),
                        com::ArgText(args, 3)));
  }
  if (com::MemberIs(member, members::audit_trail::kHistory))
    return Value(History(com::ArgText(args, 0), com::Arg(args, 1)));
  if (com::MemberIs(member, members::audit_trail::kCutText)) return Value(CutText());
  com::ThrowNoSuchMember(member);
}

}  // namespace platform::hostapi
