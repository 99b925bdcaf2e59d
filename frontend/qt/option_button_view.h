#pragma once
#include <QRadioButton>

#include "frontend/qt/control_view.h"
#include "platform/ui/option_button.h"

namespace frontend::qt {

// A round choice button. The controls exclude each other by their groups, so Qt's own
// exclusion is off.
class OptionButtonView : public ControlView {
 public:
  OptionButtonView(platform::ui::OptionButton& option, QWidget* parent,
                   std::function<void()> after_event);

 protected:
  void SyncState() override;

 private:
  platform::ui::OptionButton& m_option;
  QRadioButton* m_widget;
};

}  // namespace frontend::qt
