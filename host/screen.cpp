#include "host/screen.h"

#include <QApplication>
#include <QMetaObject>
#include <iostream>
#include <memory>

#include "frontend/qt/qt_desktop.h"
#include "frontend/qt/widget_script.h"
#include "host/src/cli/form_script_timeout.h"
#include "platform/core/failure_report.h"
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

// Qt's own notices (a platform plug-in without some feature, a missing runtime folder)
// are for whoever looks after the machine: they go to the host's log, never among what
// the user or a script's reader sees.
void ToHostLog(QtMsgType type, const QMessageLogContext& /*context*/, const QString& message) {
  if (type == QtFatalMsg) {
    std::cerr << message.toStdString() << "\n";
    return;
  }
  platform::ReportFailure("Qt", message.toStdString());
}

}  // namespace

int RunOnScreen(const std::function<bool()>& open, const std::function<void()>& release,
                const cli::ScreenScript* script) {
  int argc = 1;
  char name[] = "finora-host";
  char* argv[] = {name, nullptr};
  // Made before the application and gone after it, so that its notices go to the log too.
  struct QtNoticesToLog {
    QtMessageHandler previous = qInstallMessageHandler(ToHostLog);
    ~QtNoticesToLog() { qInstallMessageHandler(previous); }
  } notices;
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
    const cli::ScriptTimeout time_limit(script != nullptr ? script->timeout : 0,
                                        driver ? &driver->Reader() : nullptr);
    // A box that comes up as the window loads must not wait for ever for a script.
    if (driver) driver->Prepare();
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
