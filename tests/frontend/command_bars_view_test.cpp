/*
 * Shows a form with a command bar through the Qt desktop and checks the Qt view of it. The view is
 * looked up by object name: the tool bar "tools", the status bar "status", and one QAction per
 * command named "command:<id>". Clicking a command's tool button runs the form's OnExecute
 * handler, and whatever that handler changes must show in the view. Changes made by code outside a
 * handler are pushed to the view with the window's Sync.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <memory>
#include <vector>

#include "frontend/form_view_fixture.h"
#include "frontend/qt/qt_desktop.h"
#include "platform/ui/command_bars.h"
#include "platform/ui/form.h"

namespace frontend::qt {
namespace {

namespace ui = platform::ui;

// A 9000 by 6000 twips form with commands 1 to 4. "Slett" starts disabled, and "Avslutt" begins a
// group, so a separator comes before it in the tool bar.
class ShellForm : public ui::Form {
 public:
  ShellForm() : Form("frmShell") {
    Move(0, 0, 9000, 6000);
    cbsMain.Move(0, 0, 9000, 5600);
    cbsMain.AddControl(1, "Ny", "Ny avtale");
    cbsMain.AddControl(2, "Lagre");
    cbsMain.AddControl(3, "Slett").enabled = false;
    cbsMain.AddControl(4, "Avslutt").begin_group = true;
    cbsMain.SetStatusBarVisible(true);
    cbsMain.SetStatusText("Klar");
    // Records every executed id in order, so the test can check that a click reached the command.
    cbsMain.OnExecute = [this](const ui::CommandBarControl& command) {
      executed.push_back(command.id);
      // Saving makes deleting possible and says so.
      if (command.id == 2) {
        cbsMain.FindControl(3)->enabled = true;
        cbsMain.SetStatusText("Lagret");
      }
    };
  }

  ui::CommandBars cbsMain{*this, "cbsMain"};
  std::vector<int32_t> executed;
};

class FrontendCommandBarsView : public FormViewTest<ShellForm> {
 protected:
  // Finds the command's action by the name "command:<id>". For id 2 that name is "command:2".
  QAction* Command(int id) { return Child<QAction>(QStringLiteral("command:%1").arg(id)); }
  // The user's click on the command's button in the tool bar.
  void Click(int id) {
    auto* tools = Child<QToolBar>(QStringLiteral("tools"));
    ASSERT_NE(tools, nullptr);
    // widgetForAction gives the button Qt made for the action in the tool bar. qobject_cast turns
    // anything that is not a QToolButton into null, which the assert stops at.
    auto* button = qobject_cast<QToolButton*>(tools->widgetForAction(Command(id)));
    ASSERT_NE(button, nullptr);
    button->click();
  }
};

TEST_F(FrontendCommandBarsView, ShowsTheCommandsAndTheStatusAndAClickRunsTheCommand) {
  form.Show();
  auto* tools = Child<QToolBar>(QStringLiteral("tools"));
  auto* status = Child<QStatusBar>(QStringLiteral("status"));
  ASSERT_TRUE(tools && status);
  QStringList shown;
  for (QAction* action : tools->actions())
    shown << (action->isSeparator() ? QStringLiteral("|") : action->text());
  // The begin_group on command 4 shows as the "|" entry before "Avslutt".
  EXPECT_EQ(shown, (QStringList{"Ny", "Lagre", "Slett", "|", "Avslutt"}));
  EXPECT_EQ(Command(1)->toolTip(), QStringLiteral("Ny avtale"));
  EXPECT_FALSE(Command(3)->isEnabled());
  EXPECT_TRUE(status->isVisible());
  EXPECT_EQ(status->findChild<QLabel*>()->text(), QStringLiteral("Klar"));

  // Clicking a command with no special handling only records its id.
  Click(1);
  EXPECT_EQ(form.executed, (std::vector<int32_t>{1}));
  // The handler's changes show: the command is enabled and the status says so.
  Click(2);
  EXPECT_TRUE(Command(3)->isEnabled());
  EXPECT_EQ(status->findChild<QLabel*>()->text(), QStringLiteral("Lagret"));
  // Command 3 is clickable here only because Click(2) enabled it in the handler, so the record
  // becomes {1, 2, 3}.
  Click(3);
  EXPECT_EQ(form.executed, (std::vector<int32_t>{1, 2, 3}));

  // Code hides a command and the status bar.
  form.cbsMain.FindControl(4)->visible = false;
  form.cbsMain.SetStatusBarVisible(false);
  // Pushes the direct changes to the hidden command and the status bar into the Qt window before
  // the checks.
  desktop->WindowOf(form)->Sync();
  EXPECT_FALSE(Command(4)->isVisible());
  EXPECT_FALSE(status->isVisible());
}

}  // namespace
}  // namespace frontend::qt
