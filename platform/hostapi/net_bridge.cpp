/*
 * Maps late-bound calls on the .NET bridge onto its typed members. It also gives the two objects
 * the bridge hands back, a named parameter and a call's result, their read-only members. Array
 * arguments and a named parameter's value are checked and converted here before they reach the
 * implementation.
 */
#include "platform/hostapi/net_bridge.h"

#include "platform/com/dispatch.h"
#include "platform/hostapi/members.h"

namespace platform::hostapi {

using com::Arg;
using com::ArgLong;
using com::ArgObject;
using com::ArgText;
using com::InvokeKind;
using com::MemberIs;

namespace {

// An array argument; a missing or empty one is an empty array.
Value::Array ArgArray(const std::vector<Value>& args, size_t i) {
  // For example, CreateInstance called with two arguments, or with Empty as the third, gets an
  // empty array; any other non-array raises type mismatch.
  if (i >= args.size() || args[i].IsEmpty()) return {};
  if (!args[i].IsArray()) throw ComError(kErrTypeMismatch, "Type mismatch");
  return args[i].AsArray();
}

// Objects, arrays and bytes never convert; kVarText takes the text form, kVarBool needs a value
// that ToBool can read, and any other type raises invalid procedure call.
Value Converted(const Value& value, int32_t var_type) {
  switch (value.Kind()) {
    case ValueKind::Object:
    case ValueKind::Array:
    case ValueKind::Bytes:
      throw ComError(kErrTypeMismatch, "Type mismatch");
    default:
      break;
  }
  if (var_type == kVarText) return Value(value.ToText());
  if (var_type == kVarBool) {
    const auto flag = value.ToBool();
    if (!flag) throw ComError(kErrTypeMismatch, "Type mismatch");
    return Value(*flag);
  }
  throw ComError(kErrInvalidProcedureCall,
                 "Unsupported variant type " + std::to_string(var_type) + " of a named parameter");
}

}  // namespace

// The value is converted in the initialiser, so a bad value or type raises before the object
// exists and m_value always holds the converted form.
NamedParameter::NamedParameter(std::string name, const Value& value, int32_t var_type)
    : m_name(std::move(name)), m_value(Converted(value, var_type)), m_var_type(var_type) {}

Value NamedParameter::Invoke(std::string_view member, InvokeKind kind,
                             std::vector<Value>& /*args*/) {
  if (kind != InvokeKind::Put) {
    if (MemberIs(member, members::kName)) return Value(m_name);
    if (MemberIs(member, members::kValue)) return m_value;
    if (MemberIs(member, members::net_bridge::kVarType)) return Value(m_var_type);
  }
  com::ThrowNoSuchMember(member);
}

Value InvokeResult::Invoke(std::string_view member, InvokeKind kind, std::vector<Value>& /*args*/) {
  if (kind != InvokeKind::Put && MemberIs(member, members::kValue)) return m_value;
  com::ThrowNoSuchMember(member);
}

NetBridge::~NetBridge() = default;

Value NetBridge::Invoke(std::string_view member, InvokeKind kind, std::vector<Value>& args) {
  if (kind != InvokeKind::Put) {
    if (MemberIs(member, members::net_bridge::kCreateInstance))
      return Value(CreateInstance(ArgText(args, 0), ArgText(args, 1), ArgArray(args, 2)));
    if (MemberIs(member, members::net_bridge::kCreateNamedParameter))
      return Value(CreateNamedParameter(ArgText(args, 0), Arg(args, 1), ArgLong(args, 2)));
    if (MemberIs(member, members::net_bridge::kInvokeMethod)) {
      Arg(args, 2);  // the parameter array is not optional
      return Value(InvokeMethod(ArgObject(args, 0), ArgText(args, 1), ArgArray(args, 2)));
    }
  }
  com::ThrowNoSuchMember(member);
}

}  // namespace platform::hostapi
