#include "frontend/qt/text_box_view.h"

#include <algorithm>

#include "frontend/qt/appearance.h"

namespace frontend::qt {

TextBoxView::TextBoxView(platform::ui::TextBox& text, QWidget* parent,
                         std::function<void()> after_event)
    : ControlView(text, new QLineEdit(parent), std::move(after_event)),
      m_text(text),
      m_widget(static_cast<QLineEdit*>(Widget())) {
  // textEdited comes from the user only, never from Sync's setText.
  QObject::connect(m_widget, &QLineEdit::textEdited, m_widget, [this](const QString& edited) {
    if (m_text.Usable() && !m_text.Locked()) m_text.SetText(edited.toStdString());
    AfterEvent();
  });
}

void TextBoxView::SyncState() {
  const QString text = QString::fromStdString(m_text.Text());
  // Setting the same text would move the user's cursor to the end.
  if (m_widget->text() != text) m_widget->setText(text);
  m_widget->setEchoMode(m_text.PasswordChar().empty() ? QLineEdit::Normal : QLineEdit::Password);
  m_widget->setReadOnly(m_text.Locked());
  m_widget->setFont(FontOf(m_text.Font()));
  ApplyColor(*m_widget, QPalette::Text, m_text.ForeColor());
  // The limit is the user's; what code put there stays whole.
  const int limit = m_text.MaxLength() > 0 ? m_text.MaxLength() : 32767;
  m_widget->setMaxLength(std::max<int>(limit, static_cast<int>(text.size())));
}

}  // namespace frontend::qt
