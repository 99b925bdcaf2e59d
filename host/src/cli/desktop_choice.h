#pragma once
#include <functional>
#include <string>

namespace host::cli {

// Where a command's window shows: on the screen (the Qt desktop) or on the scripted
// desktop that prints a transcript.
enum class DesktopKind { kScripted, kScreen };

// What the user asked for on the command line.
struct DesktopRequest {
  bool gui = false;         // --gui
  bool no_gui = false;      // --no-gui
  bool has_script = false;  // --script FILE
};

// Looks up an environment variable; null when it is not set.
using EnvLookup = std::function<const char*(const char*)>;

// --no-gui and --gui decide; otherwise a script keeps the transcript, and without one the
// window shows on the screen when there is one (DISPLAY or WAYLAND_DISPLAY set).
DesktopKind ChooseDesktop(const DesktopRequest& request, const EnvLookup& env);

}  // namespace host::cli
