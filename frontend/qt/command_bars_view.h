#pragma once
#include <QWidget>
#include <string>
#include <vector>

#include "frontend/qt/control_view.h"
#include "platform/ui/command_bars.h"

class QAction;
class QLabel;
class QStatusBar;
class QToolBar;

namespace frontend::qt {

// The command bar as a tool bar with one action per command (named "command:<id>"), and
// the status bar under it when the control has one. A click runs the command through the
// control, which refuses disabled and hidden ones.
class CommandBarsView : public ControlView {
 public:
  CommandBarsView(platform::ui::CommandBars& bars, QWidget* parent,
                  std::function<void()> after_event);

 protected:
  void SyncState() override;

 private:
  void Fill();

  platform::ui::CommandBars& m_bars;
  QToolBar* m_tools;
  QStatusBar* m_status;
  QLabel* m_status_text;
  std::vector<QAction*> m_actions;  // by command, in the control's order
  std::string m_shape;              // the commands the tool bar was filled with
};

}  // namespace frontend::qt
