#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/export.h"
#include "platform/ui/appearance.h"
#include "platform/ui/control.h"

namespace platform::ui {

// A one-line (or multi-line) text field. Change is raised whenever the text changes,
// by the user or by code, as the host's text boxes do; setting the same text again
// raises nothing.
class FINORA_API TextBox : public Control {
 public:
  using Control::Control;
  const char* Kind() const override { return "TextBox"; }

  const std::string& Text() const { return m_text; }
  void SetText(std::string text);

  // Shown in place of each character when set (passwords); the text itself is kept.
  const std::string& PasswordChar() const { return m_password_char; }
  void SetPasswordChar(std::string character) { m_password_char = std::move(character); }
  // What the screen shows: the text, or one password character per character.
  std::string DisplayText() const;

  // Most characters the user may type; 0 for no limit. Code is not limited.
  int32_t MaxLength() const { return m_max_length; }
  void SetMaxLength(int32_t length) { m_max_length = length < 0 ? 0 : length; }
  bool Locked() const { return m_locked; }
  void SetLocked(bool locked) { m_locked = locked; }
  bool MultiLine() const { return m_multi_line; }
  void SetMultiLine(bool multi_line) { m_multi_line = multi_line; }
  int32_t ForeColor() const { return m_fore_color; }
  void SetForeColor(int32_t color) { m_fore_color = color; }
  ui::Font& Font() { return m_font; }
  const ui::Font& Font() const { return m_font; }

  // The user types: the box takes the focus, and each character is added at the end
  // with its own Change, as keystrokes come (replace: the old text is selected first and
  // goes with the first keystroke). False when the box is not usable or locked.
  bool Type(std::string_view text, bool replace = true);
  // The user empties the box (select all, delete).
  bool Erase();

  std::function<void()> OnChange;
  std::function<void()> OnGotFocus;
  std::function<void()> OnLostFocus;

  // Late-bound: Text, PasswordChar, Locked, MaxLength, and the base's.
  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;

 protected:
  void GotFocus() override;
  void LostFocus() override;

 private:
  std::string m_text;
  std::string m_password_char;
  int32_t m_max_length = 0;
  bool m_locked = false;
  bool m_multi_line = false;
  int32_t m_fore_color = vbWindowText;
  ui::Font m_font;
};

}  // namespace platform::ui
