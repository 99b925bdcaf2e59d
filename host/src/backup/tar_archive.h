#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace host::backup {

// A file of an archive: its path inside it (folders separated by "/") and its bytes.
struct TarEntry {
  std::string path;
  std::string bytes;
};

// The entries as a POSIX ustar archive, as tar reads it: each file 0600 and owned by
// nobody in particular, the folders above it as entries of their own (0700).
std::string WriteTar(const std::vector<TarEntry>& files);

// The files of an archive WriteTar made; folders are left out. Raises BackupError when the
// text is no whole ustar archive: a header whose checksum or numbers do not add up, a file
// cut short, a path that is absolute or climbs out ("..").
std::vector<TarEntry> ReadTar(std::string_view archive);

}  // namespace host::backup
