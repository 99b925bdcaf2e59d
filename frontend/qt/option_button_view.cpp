/*
 * Shows a platform option button as a Qt radio button: a click runs the control's Click through
 * Handle, and SyncState copies the caption and value back onto the widget.
 */
#include "frontend/qt/option_button_view.h"

namespace frontend::qt {

OptionButtonView::OptionButtonView(platform::ui::OptionButton& option, QWidget* parent,
                                   std::function<void()> after_event)
    : ControlView(option, new QRadioButton(parent), std::move(after_event)),
      m_option(option),
      m_widget(static_cast<QRadioButton*>(Widget())) {
  m_widget->setAutoExclusive(false);
  QObject::connect(m_widget, &QRadioButton::clicked, m_widget, [this] {
    Handle([this] { m_option.Click(); });
  });
}

void OptionButtonView::SyncState() {
  m_widget->setText(QString::fromStdString(m_option.Caption()));
  m_widget->setChecked(m_option.Value());
}

}  // namespace frontend::qt
