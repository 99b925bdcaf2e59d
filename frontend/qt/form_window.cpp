#include "frontend/qt/form_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <map>

#include "frontend/qt/panel_view.h"
#include "frontend/qt/tab_view.h"

namespace frontend::qt {

FormWindow::FormWindow(platform::ui::Form& form, TwipsScale scale,
                       std::function<void()> after_event)
    : m_form(form), m_scale(scale), m_after_event(std::move(after_event)) {
  namespace ui = platform::ui;
  setObjectName(QString::fromStdString(form.Name()));
  std::map<const ui::Control*, QWidget*> containers;
  for (ui::Control* control : form.Controls()) {
    std::unique_ptr<ControlView> view;
    if (auto* panel = dynamic_cast<ui::C1Elastic*>(control)) {
      view = std::make_unique<PanelView>(*panel, this, m_after_event);
      containers[control] = view->Widget();
    } else if (auto* tab = dynamic_cast<ui::C1Tab*>(control)) {
      view = std::make_unique<TabView>(*tab, this, m_after_event);
      containers[control] = view->Widget();
    } else {
      view = MakeControlView(*control, this, m_after_event);
    }
    if (view) m_views.push_back({std::move(view), nullptr});
  }
  // Containers are filled once the form has made all its controls: a control goes into
  // the widget of the nearest container that has one.
  for (PlacedView& placed : m_views) {
    for (const ui::Control* c = placed.view->Model().Container(); c != nullptr;
         c = c->Container()) {
      const auto it = containers.find(c);
      if (it == containers.end()) continue;
      placed.holder = c;
      placed.view->Widget()->setParent(it->second);
      break;
    }
  }
}

FormWindow::~FormWindow() = default;

void FormWindow::Sync() {
  setWindowTitle(QString::fromStdString(m_form.Caption()));
  SyncFrame();
  SyncPlacement();
  for (const PlacedView& placed : m_views) placed.view->Sync(m_scale, placed.holder);
}

void FormWindow::SyncFrame() {
  namespace ui = platform::ui;
  Qt::WindowFlags flags = Qt::Window;
  if (m_form.BorderStyle() == ui::vbBSNone) {
    flags |= Qt::FramelessWindowHint;
  } else {
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
             Qt::WindowCloseButtonHint;
    if (m_form.MinButton()) flags |= Qt::WindowMinimizeButtonHint;
    // Only a sizable frame can be maximised.
    if (m_form.MaxButton() && m_form.BorderStyle() == ui::vbSizable)
      flags |= Qt::WindowMaximizeButtonHint;
  }
  // Setting the flags hides the window: only when they change.
  if (windowFlags() == flags) return;
  const bool shown = isVisible();
  setWindowFlags(flags);
  if (shown) show();
}

void FormWindow::SyncPlacement() {
  const std::array<float, 4> placement{m_form.Left(), m_form.Top(), m_form.Width(),
                                       m_form.Height()};
  if (m_placed == placement) return;
  m_placed = placement;
  const QSize size(m_scale.ToPixels(placement[2]), m_scale.ToPixels(placement[3]));
  if (m_form.BorderStyle() == platform::ui::vbSizable) {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(size);
  } else {
    setFixedSize(size);
  }
  move(m_scale.ToPixels(placement[0]), m_scale.ToPixels(placement[1]));
}

void FormWindow::closeEvent(QCloseEvent* event) {
  // The window goes when the form says so: the desktop drops it on FormClosed.
  event->ignore();
  m_form.CloseBox();
  if (m_after_event) m_after_event();
}

void FormWindow::keyPressEvent(QKeyEvent* event) {
  bool handled = false;
  if (event->key() == Qt::Key_Escape) {
    handled = m_form.PressEscape();
  } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    handled = m_form.PressEnter();
  }
  if (!handled) {
    QWidget::keyPressEvent(event);
    return;
  }
  if (m_after_event) m_after_event();
}

}  // namespace frontend::qt
