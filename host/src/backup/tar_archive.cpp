/*
 * Writes and reads ustar archives held in memory. WriteTar emits a folder header for each new
 * parent path, then each file's header, its bytes and zero padding to 512, and closes with two
 * zero blocks. ReadTar walks the blocks, checks each header's checksum and magic, joins prefix and
 * name, skips folders, refuses other types and unsafe paths, and requires the end block.
 */
#include "host/src/backup/tar_archive.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

#include "platform/os/clock.h"
#include "host/src/backup/backup_error.h"

namespace host::backup {

namespace {

constexpr size_t kBlock = 512;

const char* const kNotWhole =
    "Sikkerhetskopien er skadet: arkivet i den kan ikke leses. Bruk en annen kopi.";

// For width 8 and value 0600, the field holds seven digits, 0000600, followed by a terminating
// zero.
void PutOctal(char* field, size_t width, uint64_t value) {
  // width - 1 digits and a terminating zero, as tar writes them.
  std::snprintf(field, width, "%0*llo", static_cast<int>(width - 1),
                static_cast<unsigned long long>(value));
}

// Accepts leading spaces, octal digits, then only spaces or NULs; "0000644\0" gives 420. A further
// digit is refused once value reaches 2^60, so value * 8 stays within 64 bits.
uint64_t GetOctal(const char* field, size_t width) {
  uint64_t value = 0;
  size_t i = 0;
  while (i < width && field[i] == ' ') ++i;
  bool any = false;
  for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
    if (value >> 60) throw BackupError(kNotWhole, "a number in a tar header is too large");
    value = value * 8 + static_cast<uint64_t>(field[i] - '0');
    any = true;
  }
  for (; i < width; ++i) {
    if (field[i] != ' ' && field[i] != '\0')
      throw BackupError(kNotWhole, "a number in a tar header is not octal");
  }
  if (!any) throw BackupError(kNotWhole, "a number in a tar header is empty");
  return value;
}

// Writer and reader both count bytes 148 to 155 as spaces, so the sum does not depend on the field
// it is stored in.
uint64_t Checksum(const char* header) {
  uint64_t sum = 0;
  for (size_t i = 0; i < kBlock; ++i) {
    // The checksum field itself counts as spaces.
    sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
  }
  return sum;
}

void AppendHeader(std::string& out, const std::string& path, uint64_t size, bool folder,
                  std::time_t when) {
  char h[kBlock] = {};
  std::string name = path, prefix;
  // rfind from 155 picks the last slash that keeps the prefix within its 155 bytes, and the rest
  // must fit the 100-byte name.
  if (name.size() > 100) {
    // A long path is split at a "/" into the prefix field (155) and the name (100).
    const size_t slash = name.rfind('/', 155);
    if (slash == std::string::npos || name.size() - slash - 1 > 100)
      throw BackupError("En fil har et for langt navn for sikkerhetskopien.", "path too long: " + path);
    prefix = name.substr(0, slash);
    name = name.substr(slash + 1);
  }
  std::memcpy(h, name.data(), name.size());
  PutOctal(h + 100, 8, folder ? 0700 : 0600);
  PutOctal(h + 108, 8, 0);
  PutOctal(h + 116, 8, 0);
  PutOctal(h + 124, 12, size);
  PutOctal(h + 136, 12, static_cast<uint64_t>(when));
  h[156] = folder ? '5' : '0';
  std::memcpy(h + 257, "ustar", 6);
  std::memcpy(h + 263, "00", 2);
  std::memcpy(h + 345, prefix.data(), prefix.size());
  // Six digits and a NUL, with the space after them, fill the 8-byte checksum field.
  std::snprintf(h + 148, 8, "%06llo", static_cast<unsigned long long>(Checksum(h)));
  h[155] = ' ';
  out.append(h, kBlock);
}

// Relative, without empty, "." or ".." parts: a path that stays inside the folder it is
// unpacked in.
bool SafePath(const std::string& path) {
  // "a/b" passes, while "a//b", "./a", "a/.." and "a/" fail, the last because its final part is
  // empty.
  if (path.empty() || path[0] == '/') return false;
  size_t start = 0;
  while (true) {
    const size_t end = path.find('/', start);
    const std::string part = path.substr(start, end == std::string::npos ? end : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// Stops at the first NUL or at width, because a name that fills its field has no terminator.
std::string Field(const char* field, size_t width) {
  return std::string(field, strnlen(field, width));
}

}  // namespace

// Folder paths end in "/" and each gets one header, placed before the first file inside it;
// "postgresql/tables" is preceded by "postgresql/". Every header carries the same time.
std::string WriteTar(const std::vector<TarEntry>& files) {
  std::string out;
  std::set<std::string> folders;
  const std::time_t now = static_cast<std::time_t>(platform::os::NowSeconds());
  for (const TarEntry& file : files) {
    if (!SafePath(file.path))
      throw BackupError("En fil har et navn som ikke kan stå i sikkerhetskopien.", file.path);
    for (size_t slash = file.path.find('/'); slash != std::string::npos;
         slash = file.path.find('/', slash + 1)) {
      const std::string folder = file.path.substr(0, slash + 1);
      if (folders.insert(folder).second) AppendHeader(out, folder, 0, true, now);
    }
    AppendHeader(out, file.path, file.bytes.size(), false, now);
    out += file.bytes;
    // 700 bytes get 324 zeros to reach 1024; a size that is already a multiple of 512 gets none.
    out.append((kBlock - file.bytes.size() % kBlock) % kBlock, '\0');
  }
  // Two zero blocks end the archive.
  out.append(2 * kBlock, '\0');
  return out;
}

std::vector<TarEntry> ReadTar(std::string_view archive) {
  std::vector<TarEntry> files;
  size_t pos = 0;
  bool ended = false;
  while (pos + kBlock <= archive.size()) {
    const char* h = archive.data() + pos;
    // The first all-zero block ends the archive; the second one is not checked.
    if (std::all_of(h, h + kBlock, [](char c) { return c == '\0'; })) {
      ended = true;
      break;
    }
    if (Checksum(h) != GetOctal(h + 148, 8))
      throw BackupError(kNotWhole, "a tar header's checksum does not match at " + std::to_string(pos));
    if (std::memcmp(h + 257, "ustar", 5) != 0)
      throw BackupError(kNotWhole, "a tar header is no ustar header at " + std::to_string(pos));
    const uint64_t size = GetOctal(h + 124, 12);
    const char type = h[156];
    std::string path = Field(h, 100);
    const std::string prefix = Field(h + 345, 155);
    if (!prefix.empty()) path = prefix + "/" + path;
    pos += kBlock;
    // Comparing against what is left keeps the substr below within the archive.
    if (size > archive.size() - pos)
      throw BackupError(kNotWhole, "the archive ends inside " + path);
    // Folders are checked but yield no entries.
    if (type == '5') {
      if (size != 0) throw BackupError(kNotWhole, "a folder with content: " + path);
      continue;
    }
    // '\0' is accepted as a plain file, alongside '0'.
    if (type != '0' && type != '\0')
      throw BackupError(kNotWhole, "an entry that is no plain file: " + path);
    if (!SafePath(path)) throw BackupError(kNotWhole, "a path outside the archive: " + path);
    files.push_back({path, std::string(archive.substr(pos, size))});
    // Skips the content and its padding up to the next header.
    pos += size + (kBlock - size % kBlock) % kBlock;
  }
  // An archive whose headers all read well but that lacks a zero block counts as cut short.
  if (!ended) throw BackupError(kNotWhole, "the archive has no end");
  return files;
}

}  // namespace host::backup
