/*
 * Runs a handler and stops whatever it throws. The first error is kept in a single pending slot,
 * and a queued call hands it to the desktop unless TakeHandlerError claims it first; later errors
 * are dropped while one is waiting.
 */
#include "frontend/qt/handler_error.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "frontend/qt/qt_desktop.h"
#include "platform/ui/desktop.h"

namespace frontend::qt {

namespace {

// Only the user-interface thread runs handlers.
std::exception_ptr& Pending() {
  static std::exception_ptr pending;
  return pending;
}

}  // namespace

void RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    if (Pending()) return;  // the first error is the one to tell
    Pending() = std::current_exception();
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    // The call is queued, so it runs only after the current event returns, and it reports nothing
    // if the error was taken by then.
    QMetaObject::invokeMethod(
        app,
        [] {
          const std::exception_ptr error = TakeHandlerError();
          if (!error) return;
          auto* desktop = dynamic_cast<QtDesktop*>(platform::ui::GetDesktopPtr().get());
          if (desktop != nullptr) desktop->HandlerFailed(error);
        },
        Qt::QueuedConnection);
  }
}

std::exception_ptr TakeHandlerError() {
  std::exception_ptr error;
  std::swap(error, Pending());
  return error;
}

}  // namespace frontend::qt
