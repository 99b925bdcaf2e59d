#include "host/screen.h"

#include <QApplication>
#include <QMetaObject>
#include <memory>

#include "frontend/qt/qt_desktop.h"
#include "platform/ui/desktop.h"

namespace host {

namespace {

// Quits the event loop once no window is left: the form windows stay open while their
// forms refuse to close, so the loop cannot rely on Qt seeing a window close.
class ScreenDesktop : public frontend::qt::QtDesktop {
 public:
  void FormClosed(platform::ui::Form& form) override {
    QtDesktop::FormClosed(form);
    // Later, so that a form that closes to open the next one keeps the loop going.
    QMetaObject::invokeMethod(
        qApp,
        [] {
          for (const QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible()) return;
          }
          QApplication::quit();
        },
        Qt::QueuedConnection);
  }
};

}  // namespace

int RunOnScreen(const std::function<bool()>& open, const std::function<void()>& release) {
  int argc = 1;
  char name[] = "finora-host";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  int code = 1;
  {
    platform::ui::ScopedDesktop desktop(std::make_shared<ScreenDesktop>());
    if (open()) {
      QApplication::exec();
      code = 0;
    }
    release();
  }
  return code;
}

}  // namespace host
