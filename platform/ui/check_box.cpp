/*
 * Holds a tick box's three-state value and raises OnClick only on a real change, whether it comes
 * from code, a user click or a late-bound Value put.
 */
#include "platform/ui/check_box.h"

#include "platform/com/dispatch.h"
#include "platform/com/members.h"
#include "platform/core/com_error.h"
#include "platform/core/utf8.h"

namespace platform::ui {

void CheckBox::SetValue(int32_t value) {
  // The value is refused before anything changes, so state and handlers are left untouched.
  if (value != vbUnchecked && value != vbChecked && value != vbGrayed) {
    throw ComError(kErrInvalidPropertyValue, "Invalid property value");
  }
  if (value == m_value) return;
  m_value = value;
  if (OnClick) OnClick();
}

bool CheckBox::Click() {
  if (!Usable()) return false;
  // Focus moves before the value changes, so OnClick sees the box focused.
  SetFocus();
  // Grayed (2) becomes ticked (1), not unticked.
  SetValue(m_value == vbChecked ? vbUnchecked : vbChecked);
  return true;
}

platform::Value CheckBox::Invoke(std::string_view member, com::InvokeKind kind, std::vector<platform::Value>& args) {
  const bool put = kind == com::InvokeKind::Put;
  if (com::MemberIs(member, com::members::kValue)) {
    if (!put) return m_value;
    // The put goes through SetValue, so 5 throws and an unchanged value raises nothing.
    SetValue(com::ArgLong(args, args.size() - 1));
    return {};
  }
  if (com::MemberIs(member, com::members::control::kCaption)) {
    if (!put) return m_caption;
    SetCaption(com::PutArg(args).ToText());
    return {};
  }
  return Control::Invoke(member, kind, args);
}

}  // namespace platform::ui
