#include "host/src/components/general_library.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

#include "host/src/components/session_access.h"
#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/os/file_system.h"
#include "platform/os/registry.h"
#include "platform/os/site_settings.h"
#include "platform/ui/desktop.h"

namespace host {

namespace {

// One field of a log line: a report stays on its line whatever its text holds.
std::string LogField(std::string_view text) {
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
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

std::optional<platform::os::HKEY> RootOf(const platform::Value& root) {
  using namespace platform::os;
  if (root.IsNumeric()) {
    const auto number = root.ToDouble();
    if (!number) return std::nullopt;
    const auto handle = static_cast<HKEY>(static_cast<int64_t>(*number));
    for (HKEY known : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS}) {
      if (handle == known) return handle;
    }
    return std::nullopt;
  }
  const std::string name = root.ToText();
  const std::pair<const char*, HKEY> names[] = {{"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                                                {"HKLM", HKEY_LOCAL_MACHINE},
                                                {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                                                {"HKCU", HKEY_CURRENT_USER},
                                                {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                                                {"HKCR", HKEY_CLASSES_ROOT},
                                                {"HKEY_USERS", HKEY_USERS},
                                                {"HKU", HKEY_USERS}};
  for (const auto& [known, handle] : names) {
    if (platform::utf8::EqualsIgnoreCase(name, known)) return handle;
  }
  return std::nullopt;
}

}  // namespace

std::string HostLogFile(const std::string& prefix) {
  return prefix + "/log/finora-host.log";
}

void ErrorLog::KorReportAllErrors(std::string_view location, std::string_view text, int32_t number,
                                  bool show) {
  const std::string line = LocalTimestamp() + "\t" + LogField(location) + "\t" +
                           std::to_string(number) + "\t" + LogField(text) + "\n";
  const std::string folder = m_log_file.substr(0, m_log_file.rfind('/'));
  if (!platform::os::MakeDirectories(folder, 0700)) {
    throw platform::ComError(platform::kErrFileNotFound, "Cannot make the log folder " + folder);
  }
  const int fd = ::open(m_log_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    throw platform::ComError(platform::kErrFileNotFound,
                             "Cannot open the log " + m_log_file + ": " + std::strerror(errno));
  }
  // One write, so that reports of several processes never interleave within a line.
  const ssize_t written = ::write(fd, line.data(), line.size());
  ::close(fd);
  if (written != static_cast<ssize_t>(line.size())) {
    throw platform::ComError(platform::kErrFileNotFound, "Cannot write the log " + m_log_file);
  }
  if (show) {
    std::string message(text);
    message += "\r\n\r\n" + std::string(location);
    if (number != 0) message += " (" + std::to_string(number) + ")";
    platform::ui::GetDesktop().MsgBox(message, platform::ui::vbCritical, "Feil");
  }
}

std::string RegistryReader::GetRegistryString(const platform::Value& root, std::string_view key,
                                              std::string_view value_name,
                                              std::string_view fallback) {
  const auto handle = RootOf(root);
  if (!handle) {
    throw platform::ComError(platform::kErrInvalidProcedureCall,
                             "GetRegistryString: no registry root \"" + root.ToText() + "\"");
  }
  return platform::os::ReadRegistryString(*handle, key, value_name).value_or(std::string(fallback));
}

std::shared_ptr<platform::hostapi::ErrorLog> GeneralLibrary::Log() {
  std::string prefix;
  if (auto session = HostSessionOf(m_us)) prefix = session->config().prefix;
  if (prefix.empty()) prefix = platform::os::Prefix();
  if (prefix.empty())
    throw platform::ComError(platform::kErrFileNotFound, "No prefix for the host's log");
  return std::make_shared<ErrorLog>(HostLogFile(prefix));
}

std::shared_ptr<platform::hostapi::RegistryReader> GeneralLibrary::RegEdit() {
  return std::make_shared<RegistryReader>();
}

}  // namespace host
