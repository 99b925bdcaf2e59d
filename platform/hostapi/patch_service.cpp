#include "platform/hostapi/patch_service.h"

#include "platform/com/dispatch.h"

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
    if (MemberIs(member, "us")) {
      us(ArgObject(args, 0));
      return {};
    }
    com::ThrowNoSuchMember(member);
  }
  if (MemberIs(member, "GetFileVersion")) return Value(GetFileVersion(ArgText(args, 0)));
  if (MemberIs(member, "RunPatchFile")) {
    RunPatchFile(ArgText(args, 0), ArgText(args, 1));
    return {};
  }
  if (MemberIs(member, "ReadPtxFileProperty"))
    return Value(ReadPtxFileProperty(ArgText(args, 0), ArgText(args, 1)));
  if (MemberIs(member, "ModelCheck")) {
    std::string model = ArgText(args, 0);
    ModelCheck(model);
    args[0] = Value(model);
    return {};
  }
  if (MemberIs(member, "AddSysUpdatesString")) {
    auto lay = std::dynamic_pointer_cast<RecordTable>(ArgObject(args, 0));
    if (!lay) throw ComError(kErrTypeMismatch, "Type mismatch: the layout is no table");
    SysUpdateOptions options;
    if (args.size() > 4) {
      options.sortorder = ArgLong(args, 4);
      options.module = ArgText(args, 5);
      options.note = ArgText(args, 6);
      options.always = ArgBool(args, 7);
    }
    AddSysUpdatesString(lay, ArgText(args, 1), ArgText(args, 2), ArgText(args, 3), options);
    args[0] = Value(ObjectRef(lay));
    return {};
  }
  if (MemberIs(member, "CheckLayoutVersionName"))
    return Value(CheckLayoutVersionName(ArgText(args, 0)));
  if (MemberIs(member, "RemoveSysupdatesKey")) {
    RemoveSysupdatesKey(ArgText(args, 0));
    return {};
  }
  com::ThrowNoSuchMember(member);
}

}  // namespace platform::hostapi
