#include "platform/os/temp_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/core/utf8.h"

namespace platform::os {

std::string TempFolder() {
  const char* env = std::getenv("TMPDIR");
  std::string folder = (env && *env) ? env : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

namespace {

// Where the search for a free number starts: random per process, then moving on with
// every call, so that processes rarely meet on one name and a call rarely retries.
uint32_t NextStart() {
  static std::atomic<uint32_t> next{std::random_device{}()};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

std::string TempFileName(std::string_view folder, std::string_view prefix) {
  if (folder.empty()) return "";
  const std::string stem = utf8::Left(prefix, 3);
  if (stem.find_first_of(std::string_view("/\0", 2)) != std::string::npos) return "";
  std::string base(folder);
  if (base.back() != '/') base += '/';
  base += stem;

  constexpr uint32_t kNumbers = 0xFFFF;  // 1..FFFF; 0 asks the platform to choose
  const uint32_t start = NextStart();
  for (uint32_t i = 0; i < kNumbers; ++i) {
    const auto number = static_cast<uint32_t>((uint64_t{start} + i) % kNumbers + 1);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", number);
    const std::string path = base + hex + ".TMP";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return "";
  }
  return "";
}

}  // namespace platform::os
