#include "frontend/qt/check_box_view.h"

#include "frontend/qt/appearance.h"

namespace frontend::qt {

namespace ui = platform::ui;

CheckBoxView::CheckBoxView(ui::CheckBox& check, QWidget* parent, std::function<void()> after_event)
    : ControlView(check, new QCheckBox(parent), std::move(after_event)),
      m_check(check),
      m_widget(static_cast<QCheckBox*>(Widget())) {
  // Grayed is a value code sets, never a step of the user's click.
  m_widget->setTristate(false);
  QObject::connect(m_widget, &QCheckBox::clicked, m_widget, [this] {
    Handle([this] { m_check.Click(); });
  });
}

void CheckBoxView::SyncState() {
  m_widget->setText(QString::fromStdString(m_check.Caption()));
  m_widget->setAutoFillBackground(true);
  // A button fills its background with the Button role, not the Window one.
  ApplyColor(*m_widget, m_widget->backgroundRole(), m_check.BackColor());
  switch (m_check.Value()) {
    case ui::vbChecked:
      m_widget->setCheckState(Qt::Checked);
      break;
    case ui::vbGrayed:
      m_widget->setCheckState(Qt::PartiallyChecked);
      break;
    default:
      m_widget->setCheckState(Qt::Unchecked);
      break;
  }
}

}  // namespace frontend::qt
