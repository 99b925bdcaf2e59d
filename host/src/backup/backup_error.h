#pragma once
#include <string>

#include "platform/core/com_error.h"

namespace host::backup {

// A refused backup or restore: what the person is told (Norwegian, says what to do) as
// the description, and the technical cause apart for the log.
class BackupError : public platform::ComError {
 public:
  BackupError(std::string message, std::string detail = "")
      : platform::ComError(platform::kErrInvalidData, std::move(message)),
        m_detail(std::move(detail)) {}
  const std::string& Detail() const { return m_detail; }

 private:
  std::string m_detail;
};

}  // namespace host::backup
