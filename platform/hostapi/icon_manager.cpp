/*
 * Routes late-bound calls on the icon manager to the typed SetIcon that an implementation
 * overrides.
 */
#include "platform/hostapi/icon_manager.h"

#include "platform/com/dispatch.h"
#include "platform/hostapi/members.h"

namespace platform::hostapi {

IconManager::~IconManager() = default;

Value IconManager::Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) {
  // Any kind of call except a property write reaches SetIcon; everything else raises no such
  // member.
  if (kind != com::InvokeKind::Put && com::MemberIs(member, members::icon_manager::kSetIcon)) {
    SetIcon(com::ArgLong(args, 0), com::ArgText(args, 1));
    return {};
  }
  com::ThrowNoSuchMember(member);
}

}  // namespace platform::hostapi
