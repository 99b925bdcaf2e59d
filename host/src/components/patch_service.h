#pragma once
#include <string>

#include "host/src/components/patch_file.h"
#include "platform/hostapi/patch_service.h"

namespace host {

class Session;

// progid::kPatchService: reads patch files from the host's patch folder
// (<prefix>/program/patches) and applies them to the session's databases. A patch file is
// applied in one transaction, all or nothing, and applying it again changes nothing.
// Updates that have run are kept in koradmin..sysupdates, applied layout versions in
// koradmin..sysversions.
class PatchService : public platform::hostapi::PatchService {
 public:
  void us(platform::ObjectRef session) override { m_us = std::move(session); }
  std::string GetFileVersion(std::string_view file) override;
  void RunPatchFile(std::string_view file, std::string_view layout_version_name) override;
  std::string ReadPtxFileProperty(std::string_view file, std::string_view property) override;
  void ModelCheck(std::string& model) override;
  void AddSysUpdatesString(platform::RecordTableRef& lay, std::string_view key,
                           std::string_view description, std::string_view action,
                           const platform::hostapi::SysUpdateOptions& options) override;
  bool CheckLayoutVersionName(std::string_view name) override;
  void RemoveSysupdatesKey(std::string_view key) override;

 private:
  PatchFile Load(std::string_view file) const;
  // The host's session, which the patch service needs for every database step.
  Session& HostSession() const;

  platform::ObjectRef m_us;
};

}  // namespace host
