#include "frontend/qt/command_button_view.h"

namespace frontend::qt {

CommandButtonView::CommandButtonView(platform::ui::CommandButton& button, QWidget* parent,
                                     std::function<void()> after_event)
    : ControlView(button, new QPushButton(parent), std::move(after_event)),
      m_button(button),
      m_widget(static_cast<QPushButton*>(Widget())) {
  // Enter and Esc go through the form, which knows its default and cancel buttons.
  m_widget->setAutoDefault(false);
  QObject::connect(m_widget, &QPushButton::clicked, m_widget, [this] {
    Handle([this] { m_button.Click(); });
  });
}

void CommandButtonView::SyncState() {
  m_widget->setText(QString::fromStdString(m_button.Caption()));
  m_widget->setDefault(m_button.Default());
}

}  // namespace frontend::qt
