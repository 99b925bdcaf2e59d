#pragma once
#include <optional>
#include <string>

#include "platform/com/object.h"
#include "platform/hostapi/user_rights.h"

// Whether the person at work may do what a step of the wizard is about to do. Asked by
// the use cases themselves, before any request or write: a form's buttons are no guard.
namespace wizard {

// Why an action was refused: what the user is told (the right it takes, in Norwegian) and
// what the host's log is told.
struct Denial {
  std::string message;
  std::string detail;
};

// Unset when the session's user has the right; a session that cannot say who is at work,
// or a role the host does not know, has none.
std::optional<Denial> DeniedRight(const platform::ObjectRef& session, platform::hostapi::Right right);

}  // namespace wizard
