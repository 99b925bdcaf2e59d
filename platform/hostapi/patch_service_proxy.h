/*
 * Gives modules typed access to the patch service, created by its ProgID and reached member by
 * member through the late-bound object. It inherits the session setter us from SessionUserProxy,
 * which the service takes once after creation. The by-reference members pass an argument vector to
 * CallByRef and read slot 0 back where the service may replace it.
 */
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/progid_registry.h"
#include "platform/hostapi/members.h"
#include "platform/hostapi/object_proxy.h"
#include "platform/hostapi/progids.h"

namespace platform::hostapi {

// The host's patch service: a module's patch file, its data model and its system updates.
class PatchServiceProxy : public SessionUserProxy {
 public:
  using SessionUserProxy::SessionUserProxy;
  static PatchServiceProxy Create() {
    return PatchServiceProxy(com::CreateObject(progid::kPatchService));
  }

  std::string GetFileVersion(std::string_view file) const {
    return Call(members::patch_service::kGetFileVersion, {Value(file)}).ToText();
  }
  void RunPatchFile(std::string_view file, std::string_view layout_version_name) const {
    Call(members::patch_service::kRunPatchFile, {Value(file), Value(layout_version_name)});
  }
  std::string ReadPtxFileProperty(std::string_view file, std::string_view property) const {
    return Call(members::patch_service::kReadPtxFileProperty, {Value(file), Value(property)})
        .ToText();
  }
  // CallByRef hands the service a by-reference argument slot; whatever model text it leaves there
  // is not read back here.
  void ModelCheck(std::string_view model) const {
    std::vector<Value> args{Value(model)};
    CallByRef(members::patch_service::kModelCheck, args);
  }
  // Enters the update in lay, which may come back as another table object.
  void AddSysUpdatesString(Value& lay, std::string_view key, std::string_view description,
                           std::string_view action) const {
    std::vector<Value> args{lay, Value(key), Value(description), Value(action)};
    CallByRef(members::patch_service::kAddSysUpdatesString, args);
    // lay takes whatever the service left in slot 0, which may be a different table object than
    // the one passed in.
    lay = args[0];
  }
  void AddSysUpdatesString(Value& lay, std::string_view key, std::string_view description,
                           std::string_view action, int32_t sortorder, std::string_view module,
                           std::string_view note, bool always) const {
    // All eight arguments are sent, so the service reads sort order, module, note and always from
    // the call instead of keeping its defaults.
    std::vector<Value> args{lay,           Value(key),       Value(description),
                            Value(action), Value(sortorder), Value(module),
                            Value(note),   Value(always)};
    CallByRef(members::patch_service::kAddSysUpdatesString, args);
    lay = args[0];
  }
  // Whether that layout version is in place, as the service answers it.
  Value CheckLayoutVersionName(std::string_view name) const {
    // The answer is returned as the raw Value, without conversion to bool, so callers see exactly
    // what the service gave.
    return Call(members::patch_service::kCheckLayoutVersionName, {Value(name)});
  }
  void RemoveSysupdatesKey(std::string_view key) const {
    Call(members::patch_service::kRemoveSysupdatesKey, {Value(key)});
  }
};

}  // namespace platform::hostapi
