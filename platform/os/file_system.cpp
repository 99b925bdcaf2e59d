/*
 * POSIX file helpers that report failure as an errno or a bool. ReadBoundedFile admits only a
 * regular file within a limit and zeroes what it read when it fails. Every write goes through
 * ReplaceFileAtomically: it writes a temporary file beside the target, syncs it, renames it over
 * the target and syncs the folder. ReplaceSecretFileAtomically and WriteFileWhole only choose the
 * mode and refuse what is not a file.
 */
#include "platform/os/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace platform::os {

namespace {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // write may take fewer bytes than asked; the loop sends the rest and retries a call that a
    // signal interrupted.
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

int ReadBoundedFile(const std::string& path, size_t limit, std::string& content) {
  content.clear();
  // Without blocking: a FIFO would otherwise hold the program until someone writes to it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  int error = 0;
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    // A FIFO, socket or device is refused before any read, since such a file has no size that
    // fstat can check.
    error = ENODEV;
  } else if (static_cast<uintmax_t>(st.st_size) > limit) {
    error = EFBIG;
  }
  if (error == 0) {
    // One byte past the limit tells a file that grew since fstat.
    char buf[8192];
    while (error == 0) {
      // Reads at most limit + 1 bytes in all. With limit 100 and 100 bytes read, want is 1, so a
      // file that grew since fstat shows up as byte 101 and gives EFBIG.
      const size_t want = std::min(sizeof buf, limit + 1 - content.size());
      const ssize_t n = ::read(fd, buf, want);
      if (n < 0) {
        if (errno == EINTR) continue;
        error = errno;
      } else if (n == 0) {
        break;
      } else {
        content.append(buf, static_cast<size_t>(n));
        if (content.size() > limit) error = EFBIG;
      }
    }
  }
  ::close(fd);
  if (error != 0) {
    // The part read may be a secret.
    std::fill(content.begin(), content.end(), '\0');
    content.clear();
  }
  return error;
}

std::string BoundedFileRefusal(int error) {
  switch (error) {
    case 0:
      return "";
    case ENOENT:
    case ENOTDIR:
      return "Filen finnes ikke. Sjekk navnet og mappen.";
    case EACCES:
    case EPERM:
      return "Du har ikke lov til å lese filen. Velg en fil du kan lese.";
    case EISDIR:
      return "Det valgte navnet er en mappe, ikke en fil. Velg en fil.";
    case ENODEV:
      return "Det valgte navnet er ikke en vanlig fil (men for eksempel en enhet eller en kø). "
             "Velg en vanlig fil.";
    case EFBIG:
      return "Filen er for stor til å være det som skal leses her. Velg riktig fil.";
    default:
      return "Filen kunne ikke leses. Kontroller at den finnes og at du har lov til å lese den.";
  }
}

bool MakeDirectories(const std::string& path, mode_t mode) {
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return false;
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const size_t slash = folder.rfind('/');
  // Parents are made first, by recursion on the part before the last slash; slash 0 is the root,
  // which is never made.
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(folder.substr(0, slash), mode))
    return false;
  if (::mkdir(folder.c_str(), mode) == 0) return true;
  return errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReplaceFileAtomically(const std::string& path, std::string_view content, mode_t mode) {
  // mkostemp replaces the six X's in place, so the name goes through a writable, NUL-ended buffer
  // and is read back afterwards.
  std::string aside = path + ".XXXXXX";
  std::vector<char> name(aside.begin(), aside.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  aside = name.data();
  // fchmod replaces the 0600 that mkostemp gives the file; fsync puts the content on disk before
  // the rename can make it visible.
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  // The rename is the only step that touches the target, so any earlier failure leaves the target
  // as it was and removes only the temporary file.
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
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  if (exists && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
  } else if (exists && S_ISDIR(st.st_mode)) {
    return EISDIR;
  } else if (exists && !S_ISLNK(st.st_mode)) {
    // A device node, a FIFO or a socket is the system's, not a document to replace.
    return ENODEV;
  } else {
    // umask can only be read by setting it; set back at once.
    const mode_t mask = ::umask(077);
    ::umask(mask);
    // This covers a new file and a link being replaced: for example, 0666 with umask 022 gives
    // 0644.
    mode = new_file_mode & ~mask;
  }
  // Cleared so that a failure that sets no errno reports EIO and not a stale code.
  errno = 0;
  if (ReplaceFileAtomically(path, content, mode)) return 0;
  return errno != 0 ? errno : EIO;
}

}  // namespace platform::os
