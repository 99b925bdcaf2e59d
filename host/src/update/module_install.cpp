/*
 * Locates the module's plug-in folder, registers its two plug-in libraries under their ProgIDs,
 * and copies the folder's .ptx patch files into the host's patch folder. The folder comes from a
 * site setting, else the directory of the running executable read through /proc/self/exe, else
 * ".". Each patch is read whole and compared with the installed copy, so only files whose bytes
 * differ are rewritten and reported.
 */
#include "host/src/update/module_install.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/com/progid_registry.h"
#include "platform/core/com_error.h"
#include "platform/hostapi/progids.h"
#include "platform/os/file_system.h"
#include "platform/os/site_settings.h"

namespace host {

namespace fs = std::filesystem;

std::string PluginFolder() {
  const std::string configured = platform::os::SiteSetting("FINORA_PLUGIN_DIR", "");
  if (!configured.empty()) return configured;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

void RegisterModulePlugins() {
  const std::string folder = PluginFolder();
  namespace progid = platform::hostapi::progid;
  platform::com::RegisterPlugin(progid::kSystemSetup, folder + "/libFinoraSystemsetup.so");
  platform::com::RegisterPlugin(progid::kStartupWiz, folder + "/libFinoraStartUpWizLib.so");
}

std::vector<std::string> InstallModuleFiles(const HostConfig& config) {
  const std::string source = PluginFolder();
  std::vector<fs::path> patches;
  std::error_code ec;
  // A folder that cannot be listed sets ec and yields no entries, so it ends in the missing-patch
  // error below rather than in an exception from the iterator.
  for (const auto& entry : fs::directory_iterator(source, ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".ptx")
      patches.push_back(entry.path());
  }
  if (patches.empty()) {
    throw platform::ComError(platform::kErrFileNotFound,
                             "The module's patch file is missing in " + source);
  }
  // Sorted by path, so files are written and reported in name order.
  std::sort(patches.begin(), patches.end());
  if (!platform::os::MakeDirectories(config.PatchFolder(), 0755)) {
    throw platform::ComError(platform::kErrFileNotFound,
                             "Cannot make the patch folder " + config.PatchFolder());
  }
  std::vector<std::string> changed;
  for (const auto& patch : patches) {
    std::string content;
    if (platform::os::ReadWholeFile(patch.string(), content) != 0) {
      throw platform::ComError(platform::kErrFileNotFound, "Cannot read " + patch.string());
    }
    const std::string target = config.PatchFolder() + "/" + patch.filename().string();
    std::string installed;
    // An installed copy that cannot be read, or that differs, is rewritten; an identical one is
    // left alone and not reported.
    if (platform::os::ReadWholeFile(target, installed) == 0 && installed == content) continue;
    if (!platform::os::ReplaceFileAtomically(target, content, 0644)) {
      throw platform::ComError(platform::kErrFileNotFound, "Cannot write " + target);
    }
    changed.push_back(patch.filename().string());
  }
  return changed;
}

}  // namespace host
