/*
 * Wraps one POSIX file descriptor. OpenFile chooses the open flags and closes any file already
 * open. WriteBinary writes until every byte is out or an error stops it. Closefile releases the
 * descriptor, and the destructor calls it. Errors are not raised; they set m_failed, which each
 * OpenFile clears.
 */
#include "wizardlib/common/c_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace wizard {

cFile::~cFile() {
  Closefile();
}

bool cFile::OpenFile(std::string_view path, bool output, bool append, bool binary) {
  Closefile();
  m_failed = false;
  int flags = O_RDONLY;
  if (output) {
    flags = O_WRONLY | O_CREAT | O_TRUNC;
  } else if (append) {
    flags = O_WRONLY | O_CREAT | O_APPEND;
  } else if (binary) {
    flags = O_RDWR | O_CREAT | O_TRUNC;
  }
  // An embedded NUL is refused here because c_str() would cut the path at it and open another
  // file.
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  // O_CLOEXEC keeps the descriptor from being inherited by programs started later; 0666 is the
  // mode before the umask.
  const int fd = ::open(std::string(path).c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  m_fd = fd;
  m_open = true;
  return true;
}

void cFile::WriteBinary(const std::vector<uint8_t>& bytes) {
  if (!m_open) return;
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop resumes at done.
    const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      m_failed = true;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

void cFile::WriteBinary(const platform::Value& bytes) {
  if (bytes.Kind() == platform::ValueKind::Bytes) WriteBinary(bytes.AsBytes());
}

void cFile::Closefile() {
  if (!m_open) return;
  // A failed close still forgets the descriptor, so it is not closed twice.
  if (::close(m_fd) != 0) m_failed = true;
  m_fd = -1;
  m_open = false;
}

}  // namespace wizard
