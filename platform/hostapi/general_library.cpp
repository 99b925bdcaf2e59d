/*
 * Dispatches late-bound calls for the general library and the two objects it hands out, the error
 * log and the registry reader. Each Invoke accepts only non-put calls of its own members, except
 * GeneralLibrary, which also takes a put of the session. Log and RegEdit return their objects
 * wrapped as ObjectRef values.
 */
#include "platform/hostapi/general_library.h"

#include "platform/com/dispatch.h"
#include "platform/hostapi/members.h"

namespace platform::hostapi {

using com::Arg;
using com::ArgBool;
using com::ArgLong;
using com::ArgText;
using com::InvokeKind;
using com::MemberIs;

ErrorLog::~ErrorLog() = default;
RegistryReader::~RegistryReader() = default;
GeneralLibrary::~GeneralLibrary() = default;

Value ErrorLog::Invoke(std::string_view member, InvokeKind kind, std::vector<Value>& args) {
  if (kind != InvokeKind::Put && MemberIs(member, members::error_log::kKorReportAllErrors)) {
    // Number and show flag may be left out, as callers of the host's basic may do.
    const int32_t number = args.size() > 2 && !args[2].IsEmpty() ? ArgLong(args, 2) : 0;
    const bool show = args.size() > 3 && !args[3].IsEmpty() ? ArgBool(args, 3) : false;
    KorReportAllErrors(ArgText(args, 0), ArgText(args, 1), number, show);
    return {};
  }
  com::ThrowNoSuchMember(member);
}

Value RegistryReader::Invoke(std::string_view member, InvokeKind kind, std::vector<Value>& args) {
  if (kind != InvokeKind::Put && MemberIs(member, members::registry_reader::kGetRegistryString)) {
    // Only a missing fourth argument falls back to an empty string. A present one is read as text,
    // even if it is empty.
    const std::string fallback = args.size() > 3 ? ArgText(args, 3) : std::string();
    // The root goes through as an untyped Value because it may be a hive name or a handle.
    return Value(GetRegistryString(Arg(args, 0), ArgText(args, 1), ArgText(args, 2), fallback));
  }
  com::ThrowNoSuchMember(member);
}

Value GeneralLibrary::Invoke(std::string_view member, InvokeKind kind, std::vector<Value>& args) {
  if (kind == InvokeKind::Put) {
    if (MemberIs(member, members::kus)) {
      us(com::ArgObject(args, args.size() - 1));
      return {};
    }
    com::ThrowNoSuchMember(member);
  }
  // The shared_ptr returned by Log or RegEdit is wrapped in an ObjectRef so it can travel inside a
  // Value.
  if (MemberIs(member, members::general_library::kLog)) return Value(ObjectRef(Log()));
  if (MemberIs(member, members::general_library::kRegEdit)) return Value(ObjectRef(RegEdit()));
  com::ThrowNoSuchMember(member);
}

}  // namespace platform::hostapi
