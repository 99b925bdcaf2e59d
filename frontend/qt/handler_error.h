#pragma once
#include <exception>
#include <functional>

#include "platform/core/export.h"

namespace frontend::qt {

// Runs the form's code from a Qt event handler, signal or timer. An error that code
// raises and does not trap stops here: Qt must never be unwound by an exception. The
// first such error waits for whoever takes it (the script runner, for the line that set
// it off); one that nobody takes goes to the desktop on Qt once the event is over
// (QtDesktop::HandlerFailed).
FINORA_API void RunHandler(const std::function<void()>& handler);
// The error a handler raised since the last call, or null.
FINORA_API std::exception_ptr TakeHandlerError();

}  // namespace frontend::qt
