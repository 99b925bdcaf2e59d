/*
 * Writes the host's log. Each report becomes one tab-separated line of local time, place, number
 * and cause, appended with a single write to a file in the prefix's log folder. LogField escapes
 * backslashes, tabs and line breaks so that each report stays on one line. ScopedHostLog sends the
 * platform's failure reports to the same file while it lives and puts back the earlier sink when
 * it ends.
 */
#include "host/src/components/host_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/os/clock.h"
#include "platform/core/com_error.h"
#include "platform/os/file_system.h"

namespace host {

namespace {

// One field of a log line: a report stays on its line whatever its text holds.
std::string LogField(std::string_view text) {
  // Backslashes are doubled so the escapes stay unambiguous: a real tab becomes backslash-t, while
  // a written backslash-t becomes two backslashes and t.
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string LocalTimestamp() {
  const std::time_t now = static_cast<std::time_t>(platform::os::NowSeconds());
  std::tm parts{};
  localtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

}  // namespace

std::string HostLogFile(const std::string& prefix) {
  return prefix + "/log/finora-host.log";
}

void AppendHostLog(const std::string& log_file, std::string_view place, int32_t number,
                   std::string_view cause) {
  const std::string line = LocalTimestamp() + "\t" + LogField(place) + "\t" +
                           std::to_string(number) + "\t" + LogField(cause) + "\n";
  // The part before the last '/', which for a path from HostLogFile is the prefix followed by
  // "/log".
  const std::string folder = log_file.substr(0, log_file.rfind('/'));
  if (!platform::os::MakeDirectories(folder, 0700)) {
    throw platform::ComError(platform::kErrFileNotFound, "Cannot make the log folder " + folder);
  }
  const int fd = ::open(log_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    throw platform::ComError(platform::kErrFileNotFound,
                             "Cannot open the log " + log_file + ": " + std::strerror(errno));
  }
  // One write, so that reports of several processes never interleave within a line.
  const ssize_t written = ::write(fd, line.data(), line.size());
  ::close(fd);
  if (written != static_cast<ssize_t>(line.size())) {
    throw platform::ComError(platform::kErrFileNotFound, "Cannot write the log " + log_file);
  }
}

ScopedHostLog::ScopedHostLog(const std::string& prefix)
    : m_previous(platform::SetFailureSink(
          [file = HostLogFile(prefix)](std::string_view place, std::string_view cause) {
            AppendHostLog(file, place, 0, cause);
          })) {}

// Puts back the sink taken at construction, so nested logs must end in the reverse order of their
// start.
ScopedHostLog::~ScopedHostLog() {
  platform::SetFailureSink(std::move(m_previous));
}

}  // namespace host
