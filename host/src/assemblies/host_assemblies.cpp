/*
 * Installs the host's assembly marker files and records the bitmap path in the registry.
 * InstallHostAssemblies first requires FINORA_PREFIX to name the same folder as config.prefix,
 * because the registry calls reach the registry through that variable. It then writes one marker
 * file for each assembly in its list, and finally creates the key and sets the value. BitmapPath
 * gives the value written; the restore's PointRegistryAt writes the same value for the final
 * prefix.
 */
#include "host/src/assemblies/host_assemblies.h"

#include <filesystem>

#include "host/src/assemblies/host_net_types.h"
#include "platform/core/com_error.h"
#include "platform/os/file_system.h"
#include "platform/os/registry.h"
#include "platform/os/site_settings.h"

namespace host {

namespace fs = std::filesystem;
using platform::ComError;

std::string BitmapPath(const HostConfig& config) {
  return config.ProgramFolder() + "/res/kor_16.bmp";
}

void InstallHostAssemblies(const HostConfig& config) {
  namespace os = platform::os;
  std::error_code ec;
  // fs::equivalent compares the folders themselves, so a relative or differently spelled path to
  // the same folder passes; on an error, such as a missing folder, it sets ec and gives false, and
  // the call is refused.
  if (os::Prefix().empty() || !fs::equivalent(os::Prefix(), config.prefix, ec)) {
    throw ComError(
        platform::kErrInvalidProcedureCall,
        "The registry of \"" + config.prefix + "\" is reached only with FINORA_PREFIX set to it");
  }
  const std::string folder = config.ProgramFolder() + "/" + kAssemblyFolder;
  if (!os::MakeDirectories(folder, 0755))
    throw ComError(platform::kErrFileNotFound, "Cannot make the folder " + folder);
  for (const char* assembly : {kMailAssembly}) {
    const std::string file = folder + "/" + assembly;
    const std::string marker = std::string(assembly) + ": served by the host's own native types\n";
    // Replaced atomically, so a second install overwrites the marker and no reader sees half a
    // file.
    if (!os::ReplaceFileAtomically(file, marker, 0644))
      throw ComError(platform::kErrFileNotFound, "Cannot write " + file);
  }

  os::HKEY key = 0;
  int32_t rc = os::RegCreateKeyA(os::HKEY_LOCAL_MACHINE, kBitmapsKey, &key);
  if (rc == os::ERROR_SUCCESS) {
    // UTF-8 as it stands: a folder such as "łukasz" has no Windows-1252 form.
    std::string data = BitmapPath(config);
    // The terminating NUL is part of the data and of the size passed, as REG_SZ data carries it.
    data.push_back('\0');
    rc = os::RegSetValueExA(key, kBitmapValue, 0, os::REG_SZ,
                            reinterpret_cast<const uint8_t*>(data.data()),
                            static_cast<uint32_t>(data.size()));
    os::RegCloseKey(key);
  }
  // rc holds the result of either the create or the set call, so this one check covers both
  // failures; the key is already closed when it throws.
  if (rc != os::ERROR_SUCCESS) {
    throw ComError(platform::kErrFileNotFound, "Cannot write HKEY_LOCAL_MACHINE\\" +
                                                   std::string(kBitmapsKey) + " (error " +
                                                   std::to_string(rc) + ")");
  }
}

}  // namespace host
