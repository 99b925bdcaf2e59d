#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "wizardlib/common/outcome.h"

namespace wizard {

// What the user chose when the row changed or went since it was loaded.
enum class ConflictChoice { kCancel, kLoadStored, kMineOver, kSaveAsNew };

// Asks, for a use case's kConflict or kGone: load the stored row, put mine over it or cancel (the
// default); for a row deleted meanwhile, save it as a new one or cancel. mine says what
// "mine over it" does.
ConflictChoice AskConflict(const std::string& message, bool deleted, std::string_view mine);

// Tells that the row was deleted meanwhile, for a change that cannot make it anew.
void TellDeleted(const std::string& message);

// How one change of a dashboard row answers "changed by someone else".
struct ConflictAnswers {
  // What Nei does, in the question's words ("lagre det du har skrevet inn, over den.").
  std::string_view mine = {};
  // Ja: the stored row replaces what the form shows; also after a deleted row was told or
  // not saved anew.
  std::function<void()> load_stored = {};
  // Ja for a row deleted meanwhile: what the form holds becomes a new row; false when it
  // could not. Unset: a deleted row is only told.
  std::function<bool()> save_as_new = {};
  // Each conflict's detail, before the user is asked; unset: not logged.
  std::function<void(const std::string& detail)> log = {};
};

// The one loop of a change that meets another's: attempt(false) at the version the form
// loaded and, for as long as it ends in kConflict or kGone, ask. Nei tries again over whatever the
// row holds (attempt(true)); a new row tries again from the start. nullopt when the change
// ended without writing (Ja, Avbryt, a deleted row told).
template <class T>
std::optional<Outcome<Ending, T>> SettleConflicts(
    const std::function<Outcome<Ending, T>(bool over_any)>& attempt,
    const ConflictAnswers& answers) {
  Outcome<Ending, T> outcome = attempt(false);
  while (outcome.Is(Ending::kConflict) || outcome.Is(Ending::kGone)) {
    if (answers.log) answers.log(outcome.detail);
    const bool deleted = outcome.Is(Ending::kGone);
    if (deleted && !answers.save_as_new) {
      TellDeleted(outcome.message);
      answers.load_stored();
      return std::nullopt;
    }
    switch (AskConflict(outcome.message, deleted, answers.mine)) {
      case ConflictChoice::kLoadStored:
        answers.load_stored();
        return std::nullopt;
      case ConflictChoice::kCancel:
        // A deleted agreement leaves the list whatever the answer.
        if (deleted) answers.load_stored();
        return std::nullopt;
      case ConflictChoice::kMineOver:
        outcome = attempt(true);
        break;
      case ConflictChoice::kSaveAsNew:
        if (!answers.save_as_new()) return std::nullopt;
        outcome = attempt(false);
        break;
    }
  }
  return outcome;
}

}  // namespace wizard
