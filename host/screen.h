#pragma once
#include <functional>

namespace host {

// The windows on the screen, with the Qt front end: the application, its desktop
// installed while open and release run, and the event loop until the last form window
// closes. 0 once the user closed them; 1 when open did not open a window.
int RunOnScreen(const std::function<bool()>& open, const std::function<void()>& release);

}  // namespace host
