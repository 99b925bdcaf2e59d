/*
 * Argument readers for Invoke implementations. Each reader fetches one argument by position and
 * raises 449 when the caller passed too few. It then converts the argument and raises 13 when the
 * conversion yields nothing.
 */
#include "platform/com/dispatch.h"

#include "platform/core/utf8.h"

namespace platform::com {

// Compared through utf8::EqualsIgnoreCase, so a caller's "value" matches members::kValue.
bool MemberIs(std::string_view member, std::string_view name) {
  return utf8::EqualsIgnoreCase(member, name);
}

const Value& Arg(const std::vector<Value>& args, size_t i) {
  if (i >= args.size()) throw ComError(kErrArgumentNotOptional, "Argument not optional");
  return args[i];
}

Value& ArgRef(std::vector<Value>& args, size_t i) {
  if (i >= args.size()) throw ComError(kErrArgumentNotOptional, "Argument not optional");
  return args[i];
}

// For an indexed put such as {index, newValue}, the assigned value is args.back(), not args[0].
const Value& PutArg(const std::vector<Value>& args) {
  if (args.empty()) throw ComError(kErrArgumentNotOptional, "Argument not optional");
  return args.back();
}

std::string ArgText(const std::vector<Value>& args, size_t i) {
  return Arg(args, i).ToText();
}

int32_t ArgLong(const std::vector<Value>& args, size_t i) {
  const auto v = Arg(args, i).ToInt32();
  if (!v) throw ComError(kErrTypeMismatch, "Type mismatch");
  return *v;
}

bool ArgBool(const std::vector<Value>& args, size_t i) {
  const auto v = Arg(args, i).ToBool();
  if (!v) throw ComError(kErrTypeMismatch, "Type mismatch");
  return *v;
}

double ArgDouble(const std::vector<Value>& args, size_t i) {
  const auto v = Arg(args, i).ToDouble();
  if (!v) throw ComError(kErrTypeMismatch, "Type mismatch");
  return *v;
}

// An empty argument reads as a null reference (Nothing) instead of a mismatch. Anything else that
// is not an object raises 13.
ObjectRef ArgObject(const std::vector<Value>& args, size_t i) {
  const Value& v = Arg(args, i);
  if (v.IsEmpty()) return nullptr;
  if (!v.IsObject()) throw ComError(kErrTypeMismatch, "Type mismatch");
  return v.AsObject();
}

}  // namespace platform::com
