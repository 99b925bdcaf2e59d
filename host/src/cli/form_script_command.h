#pragma once
#include <string>

#include "host/src/cli/options.h"

namespace host::cli {

// The window a command opens: the module object by its ProgID and the member that shows
// the window modeless (its result true when it did).
struct FormEntry {
  const char* progid;
  const char* activate;
};

// Opens the entry's window on the host's session in the prefix and drives it with the
// script's actions, from the file or, when none is named, standard input (see
// FormScript). The failures that the host and the module meet meanwhile go to the host's
// log. Returns the command's exit code: 1 when the window did not open or a line could
// not be carried out.
// With timeout (seconds, above 0), a run that goes past it ends with exit code 2 after
// naming the line it was waiting at. A prefix where the module is not installed gets one
// line that says how to install it, and no window.
int RunFormScript(const Options& options, const std::string& script_file, const FormEntry& entry,
                  double timeout = 0);

// Opens the entry's window the same way on the screen (Options::screen) and lets the user
// work in it until the last window closes. With a script file, its lines are carried out
// as real input on the windows (pictures that "shot" takes go to shots) and the run ends
// with the script. Returns 1 when the window did not open or a line could not be carried
// out.
int RunFormOnScreen(const Options& options, const FormEntry& entry,
                    const std::string& script_file = {}, const std::string& shots = {},
                    double timeout = 0);

// Whether the module's update has run on this machine's host (it entered the module in the
// machine's list of modules); without it the module's windows have nothing to show.
bool ModuleInstalled();

// The line that says so, with the command that installs it.
std::string ModuleNotInstalledText(const std::string& prefix);

}  // namespace host::cli
