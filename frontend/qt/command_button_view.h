#pragma once
#include <QPushButton>

#include "frontend/qt/control_view.h"
#include "platform/ui/command_button.h"

namespace frontend::qt {

// A push button: a click is the control's own click.
class CommandButtonView : public ControlView {
 public:
  CommandButtonView(platform::ui::CommandButton& button, QWidget* parent,
                    std::function<void()> after_event);

 protected:
  void SyncState() override;

 private:
  platform::ui::CommandButton& m_button;
  QPushButton* m_widget;
};

}  // namespace frontend::qt
