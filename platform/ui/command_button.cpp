/*
 * Click gates the handler on Usable, while RaiseClick runs it whatever the state.
 */
#include "platform/ui/command_button.h"

namespace platform::ui {

bool CommandButton::Click() {
  if (!Usable()) return false;
  RaiseClick();
  return true;
}

void CommandButton::RaiseClick() {
  if (OnClick) OnClick();
}

}  // namespace platform::ui
