#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/export.h"

namespace platform::os {

// The per-user settings store: texts addressed by application, section and key, kept in
// one INI file per user, <prefix>/users/<user>/settings.ini. Names match in any letter
// case, as the registry they replace does.
//
// File form: a header "[<application>/<section>]" per section and "<key>=<value>" lines.
// Inside names a backslash escapes "\", "/", "=", "[", "]", ";" and "#"; in names and values
// "\\", "\n", "\r", "\t" and "\xHH" stand for a backslash and control characters. Lines that
// do not read as such are kept as they are and ignored.
class FINORA_API SettingsStore {
 public:
  explicit SettingsStore(std::string file_path);
  // The store of the user running the process under the prefix; without a prefix it
  // has no file: reads give the default and writes fail.
  static SettingsStore ForCurrentUser();
  // The user's folder name: the login name, or "uid<n>" when there is none usable.
  static std::string CurrentUserName();

  const std::string& Path() const { return m_path; }

  // The stored text, nothing when the key is not stored or the file cannot be read.
  std::optional<std::string> Find(std::string_view application, std::string_view section,
                                  std::string_view key) const;
  std::string GetSetting(std::string_view application, std::string_view section,
                         std::string_view key, std::string_view default_text = "") const;
  // Stores the text. The file is replaced whole and atomically (written aside, flushed,
  // renamed), under a lock against other processes; false when it cannot be written, and
  // then the file is as it was.
  bool SaveSetting(std::string_view application, std::string_view section, std::string_view key,
                   std::string_view value);

 private:
  std::string m_path;
};

// The current user's store.
FINORA_API std::string GetSetting(std::string_view application, std::string_view section,
                                  std::string_view key, std::string_view default_text = "");
FINORA_API bool SaveSetting(std::string_view application, std::string_view section,
                            std::string_view key, std::string_view value);

}  // namespace platform::os
