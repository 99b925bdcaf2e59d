#include "frontend/qt/first_paint.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "frontend/qt/qt_desktop.h"
#include "platform/ui/c1_elastic.h"
#include "platform/ui/form.h"

namespace frontend::qt {
namespace {

namespace ui = platform::ui;

// Covered whole by a panel, as the real forms are: the window itself never paints.
class PaintedForm : public ui::Form {
 public:
  PaintedForm() : Form("frmPainted") {
    Move(0, 0, 3000, 2000);
    elAll.Move(0, 0, 3000, 2000);
  }
  ui::C1Elastic elAll{*this, "elAll"};
};

int ShowUntilTheApplicationQuits() {
  auto desktop = std::make_shared<QtDesktop>();
  ui::ScopedDesktop scope(desktop);
  PaintedForm form;
  form.Show();
  const int code = QApplication::exec();
  form.Unload();
  return code;
}

TEST(FrontendFirstPaint, TheFirstFormWindowThatDrawsReportsItAndTheApplicationQuits) {
  // In a program of its own: the report quits the application.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::setenv("FINORA_FIRST_PAINT_FD", "2", 1);
        // Without the exit handlers: the application of the test program outlives them.
        std::_Exit(ShowUntilTheApplicationQuits());
      },
      ::testing::ExitedWithCode(0), "first paint frmPainted\n");
}

}  // namespace
}  // namespace frontend::qt
