#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/core/com_error.h"

// What every use case answers. A form shows it and does nothing more with the data; a
// caller cannot drop it unread, since an ending nobody looked at is how a failure ends up
// shown as a success.
//
//   Outcome<Ending, int32_t> Agreements::Save(...) {
//     if (id <= 0) return Outcome<Ending, int32_t>::Ended(Ending::kRefused, "Velg en avtale.");
//     PASS_ON_FAILURE(change.Begin(id, version));  // a step that did not end kDone ends this
//     ...
//     return Outcome<Ending, int32_t>::Success(new_id);
//   }
//
//   const Outcome<Ending, int32_t> saved = agreements.Save(...);
//   if (!saved.Done()) return Show(saved.message);
//   Select(saved.Value());  // checked: raises when the use case made nothing
namespace wizard {

// The endings a use case without endings of its own has. A failure comes first: an
// outcome nobody set is not a success.
enum class Ending {
  kFailed,       // the host or the machine failed; detail says how
  kRefused,      // the input was not taken; message says why
  kNothingToDo,  // nothing was asked of it (no row, an empty field, the user said no)
  kConflict,     // another changed the row since it was loaded; nothing written
  kGone,         // another deleted the row since it was loaded; nothing written
  kDenied,       // the user's role does not allow it; message names the right
  kDone,         // it did what was asked
};

// Kind: the use case's enum of endings, whose kDone means it did what was asked; an
// outcome starts as its first ending, so a use case lists a failure first.
// T: what it made, such as a new row's id; std::monostate when it makes nothing.
template <class Kind = Ending, class T = std::monostate>
struct [[nodiscard]] Outcome {
  Kind kind{};
  // For the user, in Norwegian, saying what to do; "" when there is nothing to tell.
  std::string message;
  // The host's reason or the error's own text, for the log; "" when there is none.
  std::string detail;
  // The number of the error raised, 0 when none was.
  int32_t number = 0;
  // What it made; set when it made it, also on some endings other than kDone.
  std::optional<T> value;

  bool Done() const { return kind == Kind::kDone; }
  bool Is(Kind other) const { return kind == other; }

  // What it made. Asking for a value it did not make is a fault of the caller's, raised
  // rather than read from nowhere.
  bool HasValue() const { return value.has_value(); }
  const T& Value() const& {
    if (!value) throw platform::ComError(platform::kErrObjectNotSet, "The outcome holds no value");
    return *value;
  }
  T& Value() & {
    if (!value) throw platform::ComError(platform::kErrObjectNotSet, "The outcome holds no value");
    return *value;
  }
  T Value() && { return std::move(static_cast<Outcome&>(*this).Value()); }

  static Outcome Success(std::optional<T> made = std::nullopt) {
    Outcome outcome;
    outcome.kind = Kind::kDone;
    outcome.value = std::move(made);
    return outcome;
  }
  static Outcome Ended(Kind kind, std::string message = {}, std::string detail = {},
                       int32_t number = 0) {
    Outcome outcome;
    outcome.kind = kind;
    outcome.message = std::move(message);
    outcome.detail = std::move(detail);
    outcome.number = number;
    return outcome;
  }
  // The same ending of a step that made something else (or nothing), without its value.
  template <class U>
  static Outcome EndedAs(const Outcome<Kind, U>& step) {
    return Ended(step.kind, step.message, step.detail, step.number);
  }
  template <class U>
  static Outcome EndedAs(Outcome<Kind, U>&& step) {
    return Ended(step.kind, std::move(step.message), std::move(step.detail), step.number);
  }
};

// A step's ending without its value, which becomes the outcome of whatever the caller
// answers with (the same kinds of ending, any value type): what PASS_ON_FAILURE returns.
template <class Kind>
struct [[nodiscard]] StepEnding {
  Outcome<Kind, std::monostate> ending;
  template <class T>
  operator Outcome<Kind, T>() && {
    return Outcome<Kind, T>::EndedAs(std::move(ending));
  }
};

template <class Kind, class U>
StepEnding<Kind> EndingOf(Outcome<Kind, U>&& step) {
  return {Outcome<Kind, std::monostate>::EndedAs(std::move(step))};
}

}  // namespace wizard

// Runs a step that answers with an Outcome and, unless it ended kDone, returns its ending
// (without its value) from the calling function.
#define PASS_ON_FAILURE(step)                                 \
  do {                                                        \
    if (auto finora_step_ = (step); !finora_step_.Done())     \
      return ::wizard::EndingOf(std::move(finora_step_));     \
  } while (false)
