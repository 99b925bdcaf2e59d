/*
 * Keeps a bar's commands in insertion order, keyed by id, and forwards the user's runs and the
 * client-area reports to their handlers.
 */
#include "platform/ui/command_bars.h"

namespace platform::ui {

CommandBarControl& CommandBars::AddControl(int32_t id, std::string caption, std::string tooltip, int32_t icon_id) {
  // A replaced command resets to enabled, visible and not starting a group, so its earlier flags
  // are lost.
  CommandBarControl control{id, std::move(caption), std::move(tooltip), icon_id, true, true, false};
  if (CommandBarControl* existing = FindControl(id)) {
    *existing = std::move(control);
    // The reference points into the vector; adding a new id later can reallocate it and invalidate
    // the reference.
    return *existing;
  }
  m_controls.push_back(std::move(control));
  return m_controls.back();
}

CommandBarControl* CommandBars::FindControl(int32_t id) {
  for (CommandBarControl& control : m_controls) {
    // The first match is returned; since AddControl replaces duplicates, ids stay unique.
    if (control.id == id) return &control;
  }
  return nullptr;
}

bool CommandBars::Execute(int32_t id) {
  if (!Usable()) return false;
  const CommandBarControl* control = FindControl(id);
  if (control == nullptr || !control->enabled || !control->visible) return false;
  // The handler may rebuild the bar; hand it a copy.
  const CommandBarControl copy = *control;
  if (OnExecute) OnExecute(copy);
  return true;
}

void CommandBars::ReportClientArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Without a handler, the report is dropped.
  if (OnResizeClient) OnResizeClient(left, top, right, bottom);
}

}  // namespace platform::ui
