#pragma once
#include <QLabel>

#include "frontend/qt/control_view.h"
#include "platform/ui/label.h"

namespace frontend::qt {

// A label: caption and alignment; the user does nothing with it.
class LabelView : public ControlView {
 public:
  LabelView(platform::ui::Label& label, QWidget* parent, std::function<void()> after_event);

 protected:
  void SyncState() override;

 private:
  platform::ui::Label& m_label;
  QLabel* m_widget;
};

}  // namespace frontend::qt
