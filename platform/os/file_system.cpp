#include "platform/os/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform::os {

namespace {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

int ReadWholeFile(const std::string& path, std::string& content) {
  content.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      content.clear();
      return err;
    }
    if (n == 0) break;
    content.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return 0;
}

bool MakeDirectories(const std::string& path, mode_t mode) {
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return false;
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const size_t slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(folder.substr(0, slash), mode))
    return false;
  if (::mkdir(folder.c_str(), mode) == 0) return true;
  return errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReplaceFileAtomically(const std::string& path, std::string_view content, mode_t mode) {
  std::string aside = path + ".XXXXXX";
  std::vector<char> name(aside.begin(), aside.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  aside = name.data();
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(aside.c_str(), path.c_str()) != 0) {
    ::unlink(aside.c_str());
    return false;
  }
  // The rename itself must reach the disk too.
  const size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool ReplaceSecretFileAtomically(const std::string& path, std::string_view content) {
  // The mode of the file itself: a link's target says nothing of what the new file may be.
  struct stat st {};
  const mode_t mode =
      ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : 0600;
  return ReplaceFileAtomically(path, content, mode);
}

int WriteFileWhole(const std::string& path, std::string_view content, mode_t new_file_mode) {
  if (path.empty() || path.find('\0') != std::string::npos) return ENOENT;
  struct stat st {};
  mode_t mode = 0;
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
  } else if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return EISDIR;
  } else {
    // umask can only be read by setting it; set back at once.
    const mode_t mask = ::umask(077);
    ::umask(mask);
    mode = new_file_mode & ~mask;
  }
  errno = 0;
  if (ReplaceFileAtomically(path, content, mode)) return 0;
  return errno != 0 ? errno : EIO;
}

}  // namespace platform::os
