#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/object.h"
#include "platform/core/export.h"
#include "platform/table/record_table.h"

// The host's patch service (progid::kPatchService): reads a module's patch file,
// brings the host's databases to it and keeps the host's system-update layout. Errors are
// raised as ComError; the members below are the ones a module's set-up class calls.
namespace platform::hostapi {

// Columns of the system-update layout, in order, after which each update is one row.
inline constexpr const char* kSysUpdateColumns[] = {"key",    "description", "action", "sortorder",
                                                    "module", "note",        "always"};

// The four optional values of an update row: the host runs updates by ascending sort
// order; module and note are shown with the update; an update marked always runs at
// every system update, not only until it has run once.
struct SysUpdateOptions {
  int32_t sortorder = 0;
  std::string module;
  std::string note;
  bool always = false;
};

class FINORA_API PatchService : public com::Object {
 public:
  ~PatchService() override;

  // The session, handed over once after creation; Nothing is allowed.
  virtual void us(ObjectRef session) = 0;
  virtual std::string GetFileVersion(std::string_view file) = 0;
  // Applies the patch file as a whole and records the layout version name as in place.
  virtual void RunPatchFile(std::string_view file, std::string_view layout_version_name) = 0;
  // The property's text, "" when the file has no such property.
  virtual std::string ReadPtxFileProperty(std::string_view file, std::string_view property) = 0;
  // Brings the database to one model text of a patch file (by reference, as callers pass it).
  virtual void ModelCheck(std::string& model) = 0;
  // Enters or replaces the update row of key in lay; lay may come back as another table.
  virtual void AddSysUpdatesString(RecordTableRef& lay, std::string_view key,
                                   std::string_view description, std::string_view action,
                                   const SysUpdateOptions& options) = 0;
  virtual bool CheckLayoutVersionName(std::string_view name) = 0;
  // Forgets that the update of key has run, so that the host runs it again.
  virtual void RemoveSysupdatesKey(std::string_view key) = 0;

  Value Invoke(std::string_view member, com::InvokeKind kind, std::vector<Value>& args) override;
};

}  // namespace platform::hostapi
