/*
 * Routes late-bound calls on the document handler: a put may only set the session (us), and the
 * only callable member is GetOrgNo, which returns the organisation number as text.
 */
#include "platform/hostapi/doc_handler.h"

#include "platform/com/dispatch.h"
#include "platform/hostapi/members.h"

namespace platform::hostapi {

DocHandler::~DocHandler() = default;

Value DocHandler::Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) {
  if (kind == com::InvokeKind::Put) {
    if (com::MemberIs(member, members::kus)) {
      us(com::ArgObject(args, args.size() - 1));
      return {};
    }
    com::ThrowNoSuchMember(member);
  }
  if (com::MemberIs(member, members::doc_handler::kGetOrgNo)) return Value(GetOrgNo());
  com::ThrowNoSuchMember(member);
}

}  // namespace platform::hostapi
