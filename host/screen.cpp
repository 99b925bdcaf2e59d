#include "host/screen.h"

#include <QApplication>
#include <QMetaObject>
#include <iostream>
#include <memory>

#include "frontend/qt/qt_desktop.h"
#include "frontend/qt/widget_script.h"
#include "platform/ui/desktop.h"

namespace host {

namespace {

// Quits the event loop once no window is left: the form windows stay open while their
// forms refuse to close, so the loop cannot rely on Qt seeing a window close.
template <class DesktopT>
class ScreenDesktop : public DesktopT {
 public:
  using DesktopT::DesktopT;

  void FormClosed(platform::ui::Form& form) override {
    DesktopT::FormClosed(form);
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

int RunOnScreen(const std::function<bool()>& open, const std::function<void()>& release,
                const cli::ScreenScript* script) {
  int argc = 1;
  char name[] = "finora-host";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  int code = 1;
  {
    std::shared_ptr<frontend::qt::WidgetScript> driver;
    std::shared_ptr<frontend::qt::QtDesktop> desktop;
    if (script != nullptr && script->in != nullptr) {
      driver = std::make_shared<ScreenDesktop<frontend::qt::WidgetScript>>(*script->in, std::cout);
      driver->SetToolNamer(script->tool_namer);
      driver->SetShotFolder(script->shots);
      desktop = driver;
    } else {
      desktop = std::make_shared<ScreenDesktop<frontend::qt::QtDesktop>>();
    }
    platform::ui::ScopedDesktop scope(desktop);
    if (open()) {
      if (driver) driver->Start();
      QApplication::exec();
      code = 0;
      if (driver) {
        driver->Finish();
        if (driver->Errors() > 0) code = 1;
      }
    }
    release();
  }
  std::cout.flush();
  return code;
}

}  // namespace host
