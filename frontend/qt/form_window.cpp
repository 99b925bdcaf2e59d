#include "frontend/qt/form_window.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace frontend::qt {

FormWindow::FormWindow(platform::ui::Form& form, TwipsScale scale,
                       std::function<void()> after_event)
    : m_form(form), m_scale(scale), m_after_event(std::move(after_event)) {
  setObjectName(QString::fromStdString(form.Name()));
  for (platform::ui::Control* control : form.Controls()) {
    if (auto view = MakeControlView(*control, this, m_after_event))
      m_views.push_back(std::move(view));
  }
  // Placement and size come from the form; the window manager may only move it.
  move(m_scale.ToPixels(form.Left()), m_scale.ToPixels(form.Top()));
}

FormWindow::~FormWindow() = default;

void FormWindow::Sync() {
  setWindowTitle(QString::fromStdString(m_form.Caption()));
  resize(m_scale.ToPixels(m_form.Width()), m_scale.ToPixels(m_form.Height()));
  for (const auto& view : m_views) view->Sync(m_scale);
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
