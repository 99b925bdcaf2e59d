/*
 * Maps late-bound calls on the menu handler onto its typed members; forceclassic can be read and
 * written, and the rest can only be called.
 */
#include "platform/hostapi/menu_handler.h"

#include "platform/com/dispatch.h"
#include "platform/hostapi/members.h"

namespace platform::hostapi {

MenuHandler::~MenuHandler() = default;

Value MenuHandler::Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) {
  // forceclassic is tested before the write check below because it is the only member a Put may
  // reach; a write takes its value from the last argument.
  if (com::MemberIs(member, members::menu_handler::kforceclassic)) {
    if (kind != com::InvokeKind::Put) return Value(forceclassic());
    forceclassic(com::ArgBool(args, args.size() - 1));
    return {};
  }
  if (kind == com::InvokeKind::Put) com::ThrowNoSuchMember(member);
  if (com::MemberIs(member, members::menu_handler::ksetupmenu)) {
    setupmenu(com::Arg(args, 0), com::ArgObject(args, 1), com::ArgText(args, 2));
    return {};
  }
  if (com::MemberIs(member, members::menu_handler::kaddstatusbar)) {
    addstatusbar(com::ArgLong(args, 0));
    return {};
  }
  if (com::MemberIs(member, members::menu_handler::kgettoolname))
    return Value(gettoolname(com::ArgLong(args, 0)));
  com::ThrowNoSuchMember(member);
}

}  // namespace platform::hostapi
