#include "frontend/qt/form_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <algorithm>
#include <map>

#include "frontend/qt/first_paint.h"
#include "frontend/qt/handler_error.h"
#include "frontend/qt/panel_view.h"
#include "frontend/qt/tab_view.h"
#include "platform/ui/command_button.h"

namespace frontend::qt {

namespace ui = platform::ui;

FormWindow::FormWindow(ui::Form& form, TwipsScale scale, std::function<void()> after_event)
    : m_form(form), m_scale(scale), m_after_event(std::move(after_event)) {
  setObjectName(QString::fromStdString(form.Name()));
  std::map<const ui::Control*, ControlView*> containers;
  for (ui::Control* control : form.Controls()) {
    std::unique_ptr<ControlView> view;
    if (auto* panel = dynamic_cast<ui::C1Elastic*>(control)) {
      view = std::make_unique<PanelView>(*panel, this, m_after_event);
      containers[control] = view.get();
    } else if (auto* tab = dynamic_cast<ui::C1Tab*>(control)) {
      view = std::make_unique<TabView>(*tab, this, m_after_event);
      containers[control] = view.get();
    } else {
      view = MakeControlView(*control, this, m_after_event);
    }
    if (view) m_views.push_back({std::move(view), nullptr});
  }
  // Containers are filled once the form has made all its controls: a control goes into
  // the widget of the nearest container that has one.
  std::map<const ControlView*, int> depth;
  for (PlacedView& placed : m_views) {
    for (const ui::Control* c = placed.view->Model().Container(); c != nullptr;
         c = c->Container()) {
      const auto it = containers.find(c);
      if (it == containers.end()) continue;
      placed.holder = it->second;
      placed.view->Widget()->setParent(it->second->Widget());
      break;
    }
  }
  // A view places itself in its holder's room: holders follow their controls first.
  for (const PlacedView& placed : m_views) {
    int levels = 0;
    for (const ui::Control* c = placed.view->Model().Container(); c != nullptr; c = c->Container())
      ++levels;
    depth[placed.view.get()] = levels;
    m_sync_order.push_back(&placed);
  }
  std::stable_sort(m_sync_order.begin(), m_sync_order.end(),
                   [&depth](const PlacedView* a, const PlacedView* b) {
                     return depth[a->view.get()] < depth[b->view.get()];
                   });
  WatchFirstPaint();
  m_focus_connection = QObject::connect(qApp, &QApplication::focusChanged, this,
                                        [this](QWidget*, QWidget* now) { UserFocused(now); });
}

FormWindow::~FormWindow() {
  // The focus moves while the widgets go, after this part of the window is gone.
  QObject::disconnect(m_focus_connection);
}

void FormWindow::Sync() {
  const bool nested = m_syncing;
  m_syncing = true;
  setWindowTitle(QString::fromStdString(m_form.Caption()));
  SyncFrame();
  SyncPlacement();
  for (const PlacedView* placed : m_sync_order) placed->view->Sync(m_scale, placed->holder);
  SyncTabOrder();
  SyncFocus();
  m_syncing = nested;
}

QWidget* FormWindow::WidgetOf(const ui::Control& control) const {
  const ControlView* view = ViewOf(&control);
  return view != nullptr ? view->Widget() : nullptr;
}

ControlView* FormWindow::ViewOf(const ui::Control* control) const {
  for (const PlacedView& placed : m_views) {
    if (&placed.view->Model() == control) return placed.view.get();
  }
  return nullptr;
}

void FormWindow::SyncFrame() {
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
  if (m_form.BorderStyle() == ui::vbSizable) {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(size);
  } else {
    setFixedSize(size);
  }
  move(m_scale.ToPixels(placement[0]), m_scale.ToPixels(placement[1]));
}

void FormWindow::SyncTabOrder() {
  // In the form's order of controls; a data-entry form's fields in their order. The chain
  // is set again only when the widgets changed (a data-entry form builds new editors
  // when it gets a new layout).
  std::vector<QWidget*> chain;
  for (const PlacedView& placed : m_views) {
    for (QWidget* widget : placed.view->FocusWidgets()) chain.push_back(widget);
  }
  const bool same =
      std::equal(chain.begin(), chain.end(), m_tab_order.begin(), m_tab_order.end(),
                 [](QWidget* a, const QPointer<QWidget>& b) { return a == b.data(); });
  if (same) return;
  m_tab_order.assign(chain.begin(), chain.end());
  for (size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void FormWindow::SyncFocus() {
  // Only a focus that code moved goes to the widgets: the user's own stays as it is.
  const ui::Control* active = m_form.ActiveControl();
  const ControlView* view = ViewOf(active);
  const int32_t part = view != nullptr ? view->FocusedPart() : 0;
  if (active == m_focus_shown && part == m_focus_part_shown) return;
  m_focus_shown = active;
  m_focus_part_shown = part;
  if (QWidget* target = view != nullptr ? view->FocusTarget() : nullptr)
    target->setFocus(Qt::OtherFocusReason);
}

void FormWindow::UserFocused(QWidget* now) {
  if (m_syncing || now == nullptr || now->window() != this) return;
  for (const PlacedView& placed : m_views) {
    const std::vector<QWidget*> widgets = placed.view->FocusWidgets();
    if (std::find(widgets.begin(), widgets.end(), now) == widgets.end()) continue;
    placed.view->UserFocused(now);
    // What the form made of it is what the focus shows now.
    m_focus_shown = m_form.ActiveControl();
    const ControlView* active = ViewOf(m_focus_shown);
    m_focus_part_shown = active != nullptr ? active->FocusedPart() : 0;
    return;
  }
}

void FormWindow::AfterEvent() const {
  if (m_after_event) m_after_event();
}

void FormWindow::UserPlaced() {
  if (m_syncing || !isVisible() || !m_form.Loaded()) return;
  const QPoint at = pos();
  // Unchanged in pixels is unchanged: the form keeps its own twips.
  if (at.x() == m_scale.ToPixels(m_form.Left()) && at.y() == m_scale.ToPixels(m_form.Top()) &&
      width() == m_scale.ToPixels(m_form.Width()) &&
      height() == m_scale.ToPixels(m_form.Height())) {
    return;
  }
  RunHandler([&] {
    m_form.Move(m_scale.ToTwips(at.x()), m_scale.ToTwips(at.y()), m_scale.ToTwips(width()),
                m_scale.ToTwips(height()));
  });
  m_placed = std::array<float, 4>{m_form.Left(), m_form.Top(), m_form.Width(), m_form.Height()};
  AfterEvent();
}

void FormWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  UserPlaced();
}

void FormWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UserPlaced();
}

void FormWindow::closeEvent(QCloseEvent* event) {
  // The window goes when the form says so: the desktop drops it on FormClosed.
  event->ignore();
  RunHandler([this] { m_form.CloseBox(); });
  AfterEvent();
}

void FormWindow::keyPressEvent(QKeyEvent* event) {
  // Alt+F4 comes here from whichever widget has the focus, as none of them takes it.
  if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::AltModifier) {
    close();
    return;
  }
  bool handled = false;
  // A handler that fails has still taken the key.
  const auto run = [&handled](const std::function<bool()>& handler) {
    handled = true;
    RunHandler([&] { handled = handler(); });
  };
  if (event->key() == Qt::Key_Escape) {
    const std::vector<ui::CommandButton*> buttons = m_form.ControlsOf<ui::CommandButton>();
    const bool has_cancel = std::any_of(buttons.begin(), buttons.end(),
                                        [](const ui::CommandButton* b) { return b->Cancel(); });
    // A dialog without a cancel button closes as by its close box.
    if (!has_cancel && (m_form.Modal() || m_form.BorderStyle() == ui::vbFixedDialog)) {
      close();
      return;
    }
    run([this] { return m_form.PressEscape(); });
  } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // A button that has the focus answers Enter itself; elsewhere the default button does.
    const ControlView* focused = nullptr;
    for (const PlacedView& placed : m_views) {
      if (placed.view->Widget() == focusWidget()) focused = placed.view.get();
    }
    auto* button =
        focused != nullptr ? dynamic_cast<ui::CommandButton*>(&focused->Model()) : nullptr;
    run([this, button] { return button != nullptr ? button->Click() : m_form.PressEnter(); });
  }
  if (!handled) {
    QWidget::keyPressEvent(event);
    return;
  }
  AfterEvent();
}

}  // namespace frontend::qt
