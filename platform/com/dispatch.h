#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/com_error.h"
#include "platform/core/export.h"
#include "platform/core/value.h"

// Helpers for Invoke implementations: member names compare without regard to case, as
// late-bound names do, and a missing or unreadable argument raises the usual error.
namespace platform::com {

FINORA_API bool MemberIs(std::string_view member, std::string_view name);

// Argument i, or ComError 449 when the caller passed fewer.
FINORA_API const Value& Arg(const std::vector<Value>& args, size_t i);
// Argument i for a member that writes back into it (a by-reference parameter); 449 as Arg.
FINORA_API Value& ArgRef(std::vector<Value>& args, size_t i);
// The value a property put assigns: the last argument, after any indexes; 449 when none.
FINORA_API const Value& PutArg(const std::vector<Value>& args);
FINORA_API std::string ArgText(const std::vector<Value>& args, size_t i);
// A whole number; ComError 13 when the argument is no number.
FINORA_API int32_t ArgLong(const std::vector<Value>& args, size_t i);
FINORA_API bool ArgBool(const std::vector<Value>& args, size_t i);
// A number; ComError 13 when the argument is no number.
FINORA_API double ArgDouble(const std::vector<Value>& args, size_t i);
// An object reference, which may be Nothing; ComError 13 for any other kind but empty.
FINORA_API ObjectRef ArgObject(const std::vector<Value>& args, size_t i);

}  // namespace platform::com
