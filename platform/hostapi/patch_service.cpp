/*
 * Dispatches late-bound calls on the patch service to its typed members, converting arguments with
 * the com::Arg helpers. A Put may only set the session through us, and every other member is
 * reached by Get or Method. ModelCheck and AddSysUpdatesString write their first argument back
 * into args. That is how a by-reference caller such as PatchServiceProxy sees the changed value.
 */
#include "platform/hostapi/patch_service.h"

#include "platform/com/dispatch.h"
#include "platform/hostapi/members.h"

namespace platform::hostapi {

using com::ArgBool;
using com::ArgLong;
using com::ArgObject;
using com::ArgText;
using com::InvokeKind;
using com::MemberIs;

PatchService::~PatchService() = default;

Value PatchService::Invoke(std::string_view member, InvokeKind kind, std::vector<Value>& args) {
  if (kind == InvokeKind::Put) {
    if (MemberIs(member, members::kus)) {
      us(ArgObject(args, 0));
      return {};
    }
    com::ThrowNoSuchMember(member);
  }
  if (MemberIs(member, members::patch_service::kGetFileVersion))
    return Value(GetFileVersion(ArgText(args, 0)));
  if (MemberIs(member, members::patch_service::kRunPatchFile)) {
    RunPatchFile(ArgText(args, 0), ArgText(args, 1));
    return {};
  }
  if (MemberIs(member, members::patch_service::kReadPtxFileProperty))
    return Value(ReadPtxFileProperty(ArgText(args, 0), ArgText(args, 1)));
  if (MemberIs(member, members::patch_service::kModelCheck)) {
    std::string model = ArgText(args, 0);
    ModelCheck(model);
    args[0] = Value(model);
    return {};
  }
  if (MemberIs(member, members::patch_service::kAddSysUpdatesString)) {
    auto lay = std::dynamic_pointer_cast<RecordTable>(ArgObject(args, 0));
    if (!lay) throw ComError(kErrTypeMismatch, "Type mismatch: the layout is no table");
    SysUpdateOptions options;
    // Options are read only when more than four arguments arrive. A four-argument call, like the
    // proxy's short overload, keeps the SysUpdateOptions defaults: sort order 0, empty module and
    // note, and always false.
    if (args.size() > 4) {
      options.sortorder = ArgLong(args, 4);
      options.module = ArgText(args, 5);
      options.note = ArgText(args, 6);
      options.always = ArgBool(args, 7);
    }
    AddSysUpdatesString(lay, ArgText(args, 1), ArgText(args, 2), ArgText(args, 3), options);
    // The implementation may replace lay with another table, so the reference it left is handed
    // back in slot 0 for the caller to pick up.
    args[0] = Value(ObjectRef(lay));
    return {};
  }
  if (MemberIs(member, members::patch_service::kCheckLayoutVersionName))
    return Value(CheckLayoutVersionName(ArgText(args, 0)));
  if (MemberIs(member, members::patch_service::kRemoveSysupdatesKey)) {
    RemoveSysupdatesKey(ArgText(args, 0));
    return {};
  }
  com::ThrowNoSuchMember(member);
}

}  // namespace platform::hostapi
