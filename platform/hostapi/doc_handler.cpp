#include "platform/hostapi/doc_handler.h"

#include "platform/com/dispatch.h"

namespace platform::hostapi {

DocHandler::~DocHandler() = default;

Value DocHandler::Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) {
  if (kind == com::InvokeKind::Put) {
    if (com::MemberIs(member, "us")) {
      us(com::ArgObject(args, args.size() - 1));
      return {};
    }
    com::ThrowNoSuchMember(member);
  }
  if (com::MemberIs(member, "GetOrgNo")) return Value(GetOrgNo());
  com::ThrowNoSuchMember(member);
}

}  // namespace platform::hostapi
