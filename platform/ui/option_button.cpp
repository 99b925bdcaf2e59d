/*
 * Keeps one selected button per group: selecting a button clears every other OptionButton among
 * the parent's controls with the same group. OnClick fires only when a button becomes selected,
 * never for the cleared peers.
 */
#include "platform/ui/option_button.h"

#include "platform/ui/form.h"

namespace platform::ui {

OptionButton::OptionButton(Form& form, std::string name, int32_t index, std::string group)
    : Control(form, std::move(name), index), m_group(std::move(group)) {}

void OptionButton::SetValue(bool value) {
  if (value == m_value) return;
  m_value = value;
  if (!value) return;
  for (Control* control : Parent().Controls()) {
    auto* other = dynamic_cast<OptionButton*>(control);
    if (other && other != this && other->m_group == m_group) other->m_value = false;
  }
  if (OnClick) OnClick();
}

bool OptionButton::Click() {
  if (!Usable()) return false;
  SetFocus();
  SetValue(true);
  return true;
}

}  // namespace platform::ui
