/*
 * Asks the user once before unsaved edits go, and clears the changed flag only when they were
 * saved or dropped.
 */
#include "wizardlib/remitdash/unsaved_edits.h"

#include "platform/ui/desktop.h"

namespace wizard {

namespace ui = platform::ui;

std::string UnsavedEdits::Question() const {
  return "Du har endret " + m_what + " uten å lagre. Vil du lagre endringene?";
}

bool UnsavedEdits::MayLeave(const std::function<bool()>& save) {
  if (!m_changed) return true;
  switch (ui::GetDesktop().MsgBox(Question(), ui::vbYesNoCancel + ui::vbQuestion + ui::vbDefaultButton1,
                                  "Lagre endringer")) {
    case ui::vbYes:
      // A failed save keeps the flag set and stays.
      if (!save()) return false;
      m_changed = false;
      return true;
    case ui::vbNo:
      m_changed = false;
      return true;
    // Avbryt or any other answer keeps the edits.
    default:
      return false;
  }
}

}  // namespace wizard
