/*
 * Backs the general library's two services: an error log that writes each report to the host's log
 * file and may show the user a message, and a reader of registry strings. Log builds its ErrorLog
 * on the log file of the session's prefix, or on the platform's prefix when the session gives
 * none. RegEdit hands out a fresh RegistryReader. RootOf turns the caller's root, given as a
 * handle number or a hive name, into one of four known handles.
 */
#include "host/src/components/general_library.h"

#include <optional>
#include <set>
#include <string>

#include "host/src/components/host_log.h"
#include "host/src/components/session_access.h"
#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/os/registry.h"
#include "platform/os/site_settings.h"
#include "platform/ui/desktop.h"
#include "platform/ui/user_error_text.h"

namespace host {

namespace {

// A number must equal one of the four hive handles once truncated to an integer. A name matches a
// full or short form without case, so "hkcu" gives HKEY_CURRENT_USER. Anything else gives nullopt.
std::optional<platform::os::HKEY> RootOf(const platform::Value& root) {
  using namespace platform::os;
  if (root.IsNumeric()) {
    const auto number = root.ToDouble();
    // A numeric value that does not convert is refused like an unknown root.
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

void ErrorLog::KorReportAllErrors(std::string_view location, std::string_view text, int32_t number,
                                  bool show) {
  // The technical text, the place and the number are for the log; the user is told the
  // cause in a sentence that says what to do, once a run for a cause of its own (a load
  // that fails for three fields tells it once).
  AppendHostLog(m_log_file, location, number, text);
  // AppendHostLog raises when the log cannot be written, so a failed log also means no message
  // box.
  if (show) {
    // Shared by every ErrorLog in the process and never emptied. Each specific sentence is shown
    // once per process. A general text is shown every time, because the && skips the insert for
    // it.
    static std::set<std::string> told;
    const std::string sentence = platform::ui::UserErrorText(text);
    if (!platform::ui::IsGeneralErrorText(sentence) && !told.insert(sentence).second) return;
    platform::ui::GetDesktop().MsgBox(sentence, platform::ui::vbCritical, "Feil");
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
  // A missing key or value gives the fallback; only an unknown root raises.
  return platform::os::ReadRegistryString(*handle, key, value_name).value_or(std::string(fallback));
}

std::shared_ptr<platform::hostapi::ErrorLog> GeneralLibrary::Log() {
  std::string prefix;
  // The session's configured prefix wins; with no session, or an empty prefix there, the
  // platform's prefix is used.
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
