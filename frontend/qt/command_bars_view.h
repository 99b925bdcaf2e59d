#pragma once
#include <QPointer>
#include <QWidget>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "frontend/qt/control_view.h"
#include "platform/ui/command_bars.h"

class QAction;
class QLabel;
class QStatusBar;
class QToolBar;

namespace frontend::qt {

// The command bar as a tool bar with one action per command (named "command:<id>") along
// the top of the control's place, and the status bar (named "status") along its bottom
// when the control has one. What lies between is the client area, where the form places
// its own content: the bar reports it to the control whenever it changes, in twips of the
// bar's container, as the form's other controls are placed. A click runs the command
// through the control, which refuses disabled and hidden ones.
class CommandBarsView : public ControlView {
 public:
  CommandBarsView(platform::ui::CommandBars& bars, QWidget* parent,
                  std::function<void()> after_event);

 protected:
  void SyncState() override;
  void Place(const QRect& rect) override;

 private:
  void Fill();
  void ReportClientArea(int tools_height, int status_height);

  platform::ui::CommandBars& m_bars;
  QToolBar* m_tools;
  // A sibling of the tool bar's holder, so that the form's content between them is
  // covered by neither.
  QPointer<QStatusBar> m_status;
  QLabel* m_status_text;
  std::vector<QAction*> m_actions;  // by command, in the control's order
  std::string m_shape;              // the commands the tool bar was filled with
  QRect m_place;                    // the control's place in its parent, in pixels
  std::optional<std::array<int32_t, 4>> m_reported;  // the client area last reported
};

}  // namespace frontend::qt
