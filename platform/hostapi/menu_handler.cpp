#include "platform/hostapi/menu_handler.h"

#include "platform/com/dispatch.h"

namespace platform::hostapi {

MenuHandler::~MenuHandler() = default;

Value MenuHandler::Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) {
  if (com::MemberIs(member, "forceclassic")) {
    if (kind != com::InvokeKind::Put) return Value(forceclassic());
    forceclassic(com::ArgBool(args, args.size() - 1));
    return {};
  }
  if (kind == com::InvokeKind::Put) com::ThrowNoSuchMember(member);
  if (com::MemberIs(member, "setupmenu")) {
    setupmenu(com::Arg(args, 0), com::ArgObject(args, 1), com::ArgText(args, 2));
    return {};
  }
  if (com::MemberIs(member, "addstatusbar")) {
    addstatusbar(com::ArgLong(args, 0));
    return {};
  }
  if (com::MemberIs(member, "gettoolname")) return Value(gettoolname(com::ArgLong(args, 0)));
  com::ThrowNoSuchMember(member);
}

}  // namespace platform::hostapi
