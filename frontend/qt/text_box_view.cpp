#include "frontend/qt/text_box_view.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <algorithm>

#include "frontend/qt/appearance.h"
#include "platform/core/utf8.h"

namespace frontend::qt {

namespace utf8 = platform::utf8;

namespace {

// The one widget for the control's kind of box, made once: a form decides MultiLine at
// design time.
QWidget* MakeEditor(const platform::ui::TextBox& text, QWidget* parent) {
  if (text.MultiLine()) return new QPlainTextEdit(parent);
  return new QLineEdit(parent);
}

}  // namespace

TextBoxView::TextBoxView(platform::ui::TextBox& text, QWidget* parent,
                         std::function<void()> after_event)
    : ControlView(text, MakeEditor(text, parent), std::move(after_event)), m_text(text) {
  if (text.MultiLine()) {
    m_lines = static_cast<QPlainTextEdit*>(Widget());
    m_lines->setTabChangesFocus(true);
    // Sync blocks the signal while it shows the control's text: what comes is the user's.
    QObject::connect(m_lines, &QPlainTextEdit::textChanged, m_lines, [this] {
      UserEdited(utf8::ReplaceAll(m_lines->toPlainText().toStdString(), "\n", "\r\n"));
    });
  } else {
    m_line = static_cast<QLineEdit*>(Widget());
    // textEdited comes from the user only, never from Sync's setText.
    QObject::connect(m_line, &QLineEdit::textEdited, m_line,
                     [this](const QString& edited) { UserEdited(edited.toStdString()); });
  }
}

void TextBoxView::UserEdited(std::string text) {
  // The limit is the user's: a text area has none of its own, so an edit that would grow
  // the text beyond it is refused here, and the Sync that follows puts the text back.
  const size_t length = utf8::Length(text);
  const bool too_long = m_text.MaxLength() > 0 && length > static_cast<size_t>(m_text.MaxLength()) &&
                        length > utf8::Length(m_text.Text());
  Handle([&] {
    if (m_text.Usable() && !m_text.Locked() && !too_long) {
      m_text.SetFocus();
      m_text.SetText(std::move(text));
    }
  });
}

void TextBoxView::SyncState() {
  Widget()->setFont(FontOf(m_text.Font()));
  ApplyColor(*Widget(), QPalette::Text, m_text.ForeColor());
  if (m_lines != nullptr) {
    const QString text = QString::fromStdString(utf8::ReplaceAll(m_text.Text(), "\r\n", "\n"));
    // Setting the same text would move the user's cursor to the start.
    if (m_lines->toPlainText() != text) {
      const QSignalBlocker block(m_lines);
      m_lines->setPlainText(text);
    }
    m_lines->setReadOnly(m_text.Locked());
    return;
  }
  const QString text = QString::fromStdString(m_text.Text());
  // Setting the same text would move the user's cursor to the end. A text the user only
  // reads shows from its start, where a person reads from.
  m_line->setReadOnly(m_text.Locked());
  const bool changed = m_line->text() != text;
  if (changed) m_line->setText(text);
  m_line->setEchoMode(m_text.PasswordChar().empty() ? QLineEdit::Normal : QLineEdit::Password);
  // The limit is the user's; what code put there stays whole. Qt sets the text anew with a
  // new limit, which moves the cursor: only when it changes.
  const int limit = std::max<int>(m_text.MaxLength() > 0 ? m_text.MaxLength() : 32767,
                                  static_cast<int>(text.size()));
  if (m_line->maxLength() != limit) m_line->setMaxLength(limit);
  if (changed && m_line->isReadOnly()) m_line->setCursorPosition(0);
}

}  // namespace frontend::qt
