#pragma once
#include <string>
#include <vector>

#include "platform/core/export.h"

namespace frontend::qt {

class FormWindow;

// Looks over a form's window as the user sees it and tells what a well-made window never
// shows, one line each, naming the widget by its path of object names:
// - a visible control without a widget, or with an empty one;
// - a widget that sticks out of its parent (out of a frame's border, too);
// - visible sibling widgets on top of each other;
// - a caption cut off by its widget: a label's text (word-wrapped where the label wraps)
//   or a button's text that does not fit the widget's contents rect, a text box lower
//   than its font, a tab or tool bar smaller than its tabs or commands;
// - a caption with letters that no font on the machine draws (æ, ø and å need one);
// - a text box too short for its text that shows the end of it, its start cut off;
// - a list with a horizontal scroll bar that its columns' texts do not need.
// Empty when the window is fine. The window must be shown: hidden widgets are left out.
FINORA_API std::vector<std::string> CheckLayout(const FormWindow& window);

}  // namespace frontend::qt
