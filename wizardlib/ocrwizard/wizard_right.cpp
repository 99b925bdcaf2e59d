#include "wizardlib/ocrwizard/wizard_right.h"

#include <exception>

#include "platform/hostapi/host_session_proxy.h"

namespace wizard {

namespace hostapi = platform::hostapi;

std::optional<Denial> DeniedRight(const platform::ObjectRef& session, hostapi::Right right) {
  std::string role;
  try {
    if (session) role = hostapi::SessionProxy(session).getprop("user_role", platform::Value("")).ToText();
  } catch (const std::exception&) {
    // Nobody known is at work: the role stays empty and allows nothing.
  }
  if (hostapi::RoleAllows(role, right)) return std::nullopt;
  return Denial{hostapi::RefusalText(right), "The role \"" + role + "\" may not do this; it takes \"" +
                                                 hostapi::RoleNeeded(right) + "\""};
}

}  // namespace wizard
