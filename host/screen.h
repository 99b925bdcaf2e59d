#pragma once
#include <functional>

#include "host/src/cli/options.h"

namespace host {

// The windows on the screen, with the Qt front end: the application, its desktop
// installed while open and release run, and the event loop until the last form window
// closes. With a script, the desktop carries out its lines as real input on the windows
// and the loop ends when the script has ended too. 0 once the user (or the script) is
// done; 1 when open did not open a window or a line could not be carried out.
int RunOnScreen(const std::function<bool()>& open, const std::function<void()>& release,
                const cli::ScreenScript* script);

}  // namespace host
