#pragma once
#include <QCheckBox>

#include "frontend/qt/control_view.h"
#include "platform/ui/check_box.h"

namespace frontend::qt {

// A tick box: the user's click goes to the control, which decides the new value.
class CheckBoxView : public ControlView {
 public:
  CheckBoxView(platform::ui::CheckBox& check, QWidget* parent, std::function<void()> after_event);

 protected:
  void SyncState() override;

 private:
  platform::ui::CheckBox& m_check;
  QCheckBox* m_widget;
};

}  // namespace frontend::qt
