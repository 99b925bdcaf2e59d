#pragma once
#include <string>

#include "host/src/config/host_config.h"

namespace host {

// The host's assemblies: marker files in the program folder's "KorAssemblies" folder, one
// for each assembly of HostNetTypes, so that the bridge finds them there.
inline constexpr const char* kAssemblyFolder = "KorAssemblies";

// The key and value under HKEY_LOCAL_MACHINE where the host records the path of a bitmap
// of its own; the modules find the host's program folder from it (its folder without the
// "res" part).
inline constexpr const char* kBitmapsKey = "Software\\Varndal\\Kor32\\Bitmaps";
inline constexpr const char* kBitmapValue = "kor_16";

// The bitmap path recorded under kor_16: inside the program folder's "res" folder.
std::string BitmapPath(const HostConfig& config);

// Part of the host's install: a marker file for each assembly of HostNetTypes in the
// program folder's "KorAssemblies" folder, and the kor_16 path in the registry of the
// prefix, which must be the one FINORA_PREFIX names. Raises ComError when a file or the
// registry cannot be written.
void InstallHostAssemblies(const HostConfig& config);

}  // namespace host
