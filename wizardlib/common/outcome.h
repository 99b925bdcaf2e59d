#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

// What every use case answers. A form shows it and does nothing more with the data; a
// caller cannot drop it unread, since an ending nobody looked at is how a failure ends up
// shown as a success.
namespace wizard {

// The endings a use case without endings of its own has. A failure comes first: an
// outcome nobody set is not a success.
enum class Ending {
  kFailed,       // the host or the machine failed; detail says how
  kRefused,      // the input was not taken; message says why
  kNothingToDo,  // nothing was asked of it (no row, an empty field, the user said no)
  kConflict,     // another changed or deleted the row since it was loaded; nothing written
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
};

}  // namespace wizard
