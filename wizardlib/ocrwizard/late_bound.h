#pragma once
#include "platform/com/object.h"
#include "platform/core/com_error.h"
#include "platform/core/value.h"

// Object references as the forms use them late-bound: a member called on a reference that
// is not set raises the usual error 91, which the calling procedure traps.
namespace wizard {

inline const platform::ObjectRef& Required(const platform::ObjectRef& object) {
  if (!object) throw platform::ComError(platform::kErrObjectNotSet, "Object variable or With block variable not set");
  return object;
}

inline platform::ObjectRef Required(const platform::Value& value) {
  if (!value.IsObject()) throw platform::ComError(platform::kErrObjectRequired, "Object required");
  return Required(value.AsObject());
}

// The object a value holds; null for Nothing, empty or anything else.
inline platform::ObjectRef OptionalObject(const platform::Value& value) {
  return value.IsObject() ? value.AsObject() : nullptr;
}

}  // namespace wizard
