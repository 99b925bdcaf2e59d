#pragma once
#include <QTabBar>
#include <QWidget>

#include "frontend/qt/control_view.h"
#include "platform/ui/c1_tab.h"

namespace frontend::qt {

// A tab control: a bar of page captions along the top, over a widget that holds the
// pages' panels where the form placed them, counting from under the bar. The control
// decides which page shows (it shows the current page's panel and hides the others); a
// click on a tab goes to the control, which raises its page-changed event.
class TabView : public ControlView {
 public:
  TabView(platform::ui::C1Tab& tab, QWidget* parent, std::function<void()> after_event);

  QPoint ChildOrigin() const override;
  std::vector<QWidget*> FocusWidgets() const override;

 protected:
  void SyncState() override;

 private:
  platform::ui::C1Tab& m_tab;
  QTabBar* m_bar;
};

}  // namespace frontend::qt
