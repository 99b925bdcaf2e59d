/*
 * Keeps a small text file under the prefix that records the audit trail's last row id, that row's
 * MAC and the end row's MAC. RememberTrailPosition serialises writers with an exclusive flock on a
 * separate .lock file. Unless told to replace, it skips a position that is not further than the
 * stored one, and it writes a fresh .new file that is renamed over the old, so readers see either
 * the old text or the new text whole. ReadTrailPosition reads a bounded size and parses strictly,
 * and any line it does not know makes the whole file count as absent. Token and text helpers
 * render positions for trail rows and messages.
 */
#include "host/src/components/audit_position.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <sstream>

#include "platform/os/file_system.h"

namespace host {

namespace {

// Closes the descriptor and so ends the lock held on it.
class FileLock {
 public:
  // O_NOFOLLOW refuses a symlink at the lock path. A failed open leaves m_fd negative, Held
  // returns false, and the caller gives up.
  explicit FileLock(const std::string& path)
      : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
    if (m_fd >= 0) {
      // flock blocks until the lock is free; a wait interrupted by a signal is retried.
      while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FileLock() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return m_fd >= 0; }

 private:
  int m_fd;
};

bool IsHex(const std::string& text) {
  for (const char c : text) {
    // Uppercase digits fail, so a MAC written in capitals makes the whole file unreadable.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<int64_t> Number(const std::string& text) {
  int64_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Trailing text and negatives are rejected: "57" gives 57, while "57x" and "-1" give none.
  // from_chars also refuses a leading plus sign and values beyond int64_t.
  if (error != std::errc() || end != text.data() + text.size() || n < 0) return std::nullopt;
  return n;
}

}  // namespace

std::string TrailPositionPath(const std::string& prefix) { return prefix + "/audit.position"; }

std::string PositionFileText(const TrailPosition& position) {
  return "# How far the audit trail had come, as this host wrote or verified it.\n"
         "last_id=" +
         std::to_string(position.last_id) + "\nlast_mac=" + position.last_mac +
         "\nend_mac=" + position.end_mac + "\n";
}

std::optional<TrailPosition> ParsePositionFile(const std::string& text) {
  TrailPosition position;
  bool has_id = false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Blank lines and # comments, such as the header PositionFileText writes, are skipped.
    if (line.empty() || line[0] == '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return std::nullopt;
    const std::string name = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (name == "last_id") {
      const auto n = Number(value);
      if (!n) return std::nullopt;
      position.last_id = *n;
      has_id = true;
    } else if (name == "last_mac" && IsHex(value)) {
      position.last_mac = value;
    } else if (name == "end_mac" && IsHex(value)) {
      position.end_mac = value;
    } else {
      return std::nullopt;
    }
  }
  // last_mac and end_mac may be absent, but last_id must appear; a repeated key keeps its last
  // value.
  if (!has_id) return std::nullopt;
  return position;
}

std::optional<TrailPosition> ReadTrailPosition(const std::string& prefix) {
  std::string text;
  // Any non-zero status from the bounded read counts as no remembered position.
  if (platform::os::ReadBoundedFile(TrailPositionPath(prefix), 4096, text) != 0)
    return std::nullopt;
  return ParsePositionFile(text);
}

bool RememberTrailPosition(const std::string& prefix, const TrailPosition& position,
                           bool replace) {
  const std::string path = TrailPositionPath(prefix);
  // The lock sits on its own file so the rename below can replace the position file while the lock
  // stays held.
  const FileLock lock(path + ".lock");
  if (!lock.Held()) return false;
  if (!replace) {
    const auto now = ReadTrailPosition(prefix);
    // A stored position with a larger id, or an identical one, is kept and reported as success; an
    // equal id with a different MAC is overwritten.
    if (now && (now->last_id > position.last_id || *now == position)) return true;
  }
  const std::string temp = path + ".new";
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const std::string text = PositionFileText(position);
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes, or an error other than EINTR, stops the loop; the size check below
    // then fails and the temporary file is removed.
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  // No fsync: a position the disk lost is behind, never ahead, and saves keep their speed.
  if (::close(fd) != 0 || written != text.size() || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

std::string PositionText(const TrailPosition& position) {
  if (position.last_id == 0) return "tom (ingen rader)";
  // Only the first eight characters of the MAC are shown.
  return "rad " + std::to_string(position.last_id) + " (" + position.last_mac.substr(0, 8) + ")";
}

std::string PositionToken(const TrailPosition& position) {
  return std::to_string(position.last_id) + ":" + position.last_mac;
}

std::optional<TrailPosition> PositionFromToken(const std::string& token) {
  const size_t colon = token.find(':');
  // Splits at the first colon. end_mac stays empty because tokens carry no end MAC, and the MAC
  // part is not checked for hex.
  if (colon == std::string::npos) return std::nullopt;
  const auto id = Number(token.substr(0, colon));
  if (!id) return std::nullopt;
  TrailPosition position;
  position.last_id = *id;
  position.last_mac = token.substr(colon + 1);
  return position;
}

}  // namespace host
