#pragma once
#include <QFrame>

#include "frontend/qt/control_view.h"
#include "platform/ui/c1_elastic.h"

namespace frontend::qt {

// A layout panel: a plain frame that holds the widgets of the controls placed in it.
class PanelView : public ControlView {
 public:
  PanelView(platform::ui::C1Elastic& panel, QWidget* parent, std::function<void()> after_event);

 protected:
  void SyncState() override;

 private:
  platform::ui::C1Elastic& m_panel;
  QFrame* m_widget;
};

}  // namespace frontend::qt
