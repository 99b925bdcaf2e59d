/*
 * Holds a text box's text and raises OnChange only when the text really changes. Type and Erase
 * play the user's keystrokes through SetText, and Invoke gives late-bound get and put access that
 * also goes through the setters.
 */
#include "platform/ui/text_box.h"

#include "platform/com/dispatch.h"
#include "platform/com/members.h"
#include "platform/core/utf8.h"

namespace platform::ui {

void TextBox::SetText(std::string text) {
  if (text == m_text) return;
  m_text = std::move(text);
  if (OnChange) OnChange();
}

std::string TextBox::DisplayText() const {
  if (m_password_char.empty()) return m_text;
  std::string shown;
  // One PasswordChar per character as utf8::Length counts them, not per byte.
  for (size_t i = utf8::Length(m_text); i > 0; --i) shown += m_password_char;
  return shown;
}

bool TextBox::Type(std::string_view text, bool replace) {
  // A refused call returns before SetFocus, so no focus events fire.
  if (!Usable() || m_locked) return false;
  SetFocus();
  bool first = true;
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = i;
    utf8::Decode(text, i);
    // Each accepted character is its own SetText and so its own OnChange. With replace, only the
    // first keystroke starts from empty text, so "abc" typed over by "x" becomes "x".
    std::string next = (replace && first) ? std::string() : m_text;
    first = false;
    // A keystroke beyond the limit is refused.
    if (m_max_length > 0 && utf8::Length(next) >= static_cast<size_t>(m_max_length)) continue;
    next.append(text.substr(start, i - start));
    SetText(std::move(next));
  }
  return true;
}

bool TextBox::Erase() {
  if (!Usable() || m_locked) return false;
  SetFocus();
  // If the box is already empty, SetText raises no OnChange.
  SetText("");
  return true;
}

void TextBox::GotFocus() {
  if (OnGotFocus) OnGotFocus();
}

void TextBox::LostFocus() {
  if (OnLostFocus) OnLostFocus();
}

Value TextBox::Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) {
  const bool put = kind == com::InvokeKind::Put;
  if (com::MemberIs(member, com::members::control::kText)) {
    if (!put) return m_text;
    SetText(com::PutArg(args).ToText());
    return {};
  }
  if (com::MemberIs(member, com::members::control::kPasswordChar)) {
    if (!put) return m_password_char;
    SetPasswordChar(com::PutArg(args).ToText());
    return {};
  }
  if (com::MemberIs(member, com::members::control::kLocked)) {
    if (!put) return m_locked;
    // Locked and MaxLength take their new value from the last argument; a negative MaxLength
    // becomes 0 through SetMaxLength.
    SetLocked(com::ArgBool(args, args.size() - 1));
    return {};
  }
  if (com::MemberIs(member, com::members::control::kMaxLength)) {
    if (!put) return m_max_length;
    SetMaxLength(com::ArgLong(args, args.size() - 1));
    return {};
  }
  return Control::Invoke(member, kind, args);
}

}  // namespace platform::ui
