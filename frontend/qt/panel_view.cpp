#include "frontend/qt/panel_view.h"

#include "frontend/qt/appearance.h"

namespace frontend::qt {

PanelView::PanelView(platform::ui::C1Elastic& panel, QWidget* parent,
                     std::function<void()> after_event)
    : ControlView(panel, new QFrame(parent), std::move(after_event)),
      m_panel(panel),
      m_widget(static_cast<QFrame*>(Widget())) {
  m_widget->setFrameShape(QFrame::NoFrame);
}

void PanelView::SyncState() {
  m_widget->setAutoFillBackground(true);
  if (const auto color = m_panel.Property("BackColor").ToInt32())
    ApplyColor(*m_widget, QPalette::Window, *color);
}

}  // namespace frontend::qt
