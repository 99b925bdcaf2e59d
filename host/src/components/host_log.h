#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/failure_report.h"

namespace host {

// The host's log file in a prefix.
std::string HostLogFile(const std::string& prefix);

// Appends one line to the log: local time, place, number and cause, separated by tabs,
// each field kept on its line whatever its text holds. Makes the log folder (0700) and
// the file (0600) when missing. Raises ComError when the log cannot be written.
void AppendHostLog(const std::string& log_file, std::string_view place, int32_t number,
                   std::string_view cause);

// While it lives, the failures that the platform and the module's libraries report
// (cloud calls, the document opener, the mail service) go to the host's log in the
// prefix, with number 0.
class ScopedHostLog {
 public:
  explicit ScopedHostLog(const std::string& prefix);
  ~ScopedHostLog();
  ScopedHostLog(const ScopedHostLog&) = delete;
  ScopedHostLog& operator=(const ScopedHostLog&) = delete;

 private:
  platform::FailureSink m_previous;
};

}  // namespace host
