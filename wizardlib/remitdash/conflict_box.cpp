/*
 * Asks the user, in desktop message boxes, what to do when an agreement turns out to have been
 * changed or deleted by someone else, or tells them it was deleted; it only returns the choice and
 * leaves the acting to the caller.
 */
#include "wizardlib/remitdash/conflict_box.h"

#include "platform/ui/desktop.h"

namespace wizard {

namespace ui = platform::ui;

// mine is the caller's own wording of what No does, placed in the message.
ConflictChoice AskConflict(const std::string& message, bool deleted, std::string_view mine) {
  // For a deleted row the choices are only saving the typed record as a new agreement or
  // cancelling; No is the default button.
  if (deleted) {
    const int32_t answer = ui::GetDesktop().MsgBox(
        message + "\r\n\r\nVil du lagre det du har skrevet inn som en ny avtale?",
        ui::vbYesNo + ui::vbExclamation + ui::vbDefaultButton2, "Avtalen er slettet");
    return answer == ui::vbYes ? ConflictChoice::kSaveAsNew : ConflictChoice::kCancel;
  }
  // Cancel is the default: a script or a hasty Enter loses nobody's work.
  const int32_t answer = ui::GetDesktop().MsgBox(
      message +
          "\r\n\r\nJa: hent den lagrede avtalen (det du har skrevet inn, forkastes)."
          "\r\nNei: " +
          std::string(mine) +
          "\r\nAvbryt: ingenting lagres, og det du har skrevet inn, blir stående i skjemaet.",
      ui::vbYesNoCancel + ui::vbExclamation + ui::vbDefaultButton3, "Avtalen er endret");
  if (answer == ui::vbYes) return ConflictChoice::kLoadStored;
  if (answer == ui::vbNo) return ConflictChoice::kMineOver;
  // Cancel, and any other answer, keeps the form as it stands.
  return ConflictChoice::kCancel;
}

void TellDeleted(const std::string& message) {
  ui::GetDesktop().MsgBox(message, ui::vbInformation, "Avtalen er slettet");
}

}  // namespace wizard
