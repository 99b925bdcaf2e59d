#pragma once
#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/com_error.h"
#include "platform/core/export.h"
#include "platform/core/value.h"

namespace platform::com {

// How a member is reached by name: a method call, a property read, or a property write
// (the new value is the last argument).
enum class InvokeKind { Method, Get, Put };

// The base of every object that is reached late-bound: the public classes of the two
// plug-ins, the host's session and its components. Arguments are passed by reference so
// that a member may hand a new value back in one (a by-reference argument).
class FINORA_API Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object();
  // Default: raises ComError 438 "Object doesn't support this property or method".
  virtual Value Invoke(std::string_view member, InvokeKind kind, std::vector<Value>& args);

  // Shorthands for callers that name a member in code.
  Value Call(std::string_view member, std::vector<Value> args = {});
  Value Get(std::string_view member);
  void Put(std::string_view member, Value value);
};

// Raises the standard "no such member" error for a member name.
[[noreturn]] FINORA_API void ThrowNoSuchMember(std::string_view member);

}  // namespace platform::com
