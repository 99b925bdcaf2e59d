#pragma once
#include <QFrame>

#include "frontend/qt/control_view.h"
#include "platform/ui/c1_elastic.h"

class QLabel;

namespace frontend::qt {

// The frame of a panel: its margin left blank, or with a sunken edge of that width.
class PanelFrame : public QFrame {
 public:
  explicit PanelFrame(QWidget* parent);
  void SetSunkenEdge(int pixels);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_sunken_edge = 0;
};

// A layout panel: a frame that holds the widgets of the controls placed in it, inside its
// margin, with its caption (a label named "<panel>.caption") in the middle of the room
// when it has one.
class PanelView : public ControlView {
 public:
  PanelView(platform::ui::C1Elastic& panel, QWidget* parent, std::function<void()> after_event);

  QPoint ChildOrigin() const override;

 protected:
  void SyncState() override;

 private:
  platform::ui::C1Elastic& m_panel;
  PanelFrame* m_widget;
  QLabel* m_caption;
};

}  // namespace frontend::qt
