/*
 * Picks where a command's window shows from the command-line flags, falling back to whether the
 * environment names a display.
 */
#include "host/src/cli/desktop_choice.h"

namespace host::cli {

namespace {
bool IsSet(const EnvLookup& env, const char* name) {
  const char* value = env(name);
  // A variable set to an empty string counts as unset.
  return value != nullptr && *value != '\0';
}
}  // namespace

DesktopKind ChooseDesktop(const DesktopRequest& request, const EnvLookup& env) {
  // --no-gui is checked before --gui, so it wins when both are given.
  if (request.no_gui) return DesktopKind::kScripted;
  if (request.gui) return DesktopKind::kScreen;
  if (request.has_script) return DesktopKind::kScripted;
  return IsSet(env, "DISPLAY") || IsSet(env, "WAYLAND_DISPLAY") ? DesktopKind::kScreen
                                                                : DesktopKind::kScripted;
}

}  // namespace host::cli
