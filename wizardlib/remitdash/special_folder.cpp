/*
 * Finds the user's documents folder on a POSIX system; any number but kFolderPersonal gives "". It
 * tries the XDG documents entry, then ~/Documents, then the home folder. A candidate is taken only
 * when it is an existing directory, and it is returned with trailing slashes removed.
 */
#include "wizardlib/remitdash/special_folder.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string_view>

namespace wizard {

namespace {

bool IsFolder(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string HomeFolder() {
  // HOME wins when it is set and not empty; otherwise the password database entry of the current
  // user is used, and "" when neither gives a folder.
  if (const char* home = ::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "";
}

// XDG_DOCUMENTS_DIR of user-dirs.dirs: "$HOME/..." or an absolute path in double quotes.
std::string XdgDocuments(const std::string& home) {
  std::string config;
  if (const char* xdg = ::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    config = xdg;
  } else if (!home.empty()) {
    config = home + "/.config";
  } else {
    return "";
  }
  std::ifstream file(config + "/user-dirs.dirs");
  constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
  // The first line with the key decides; later lines with the same key are never read.
  for (std::string line; std::getline(file, line);) {
    if (!line.starts_with(kKey)) continue;
    std::string value = line.substr(kKey.size());
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return "";
    value = value.substr(1, value.size() - 2);
    // "$HOME/Docs" becomes home + "/Docs"; substr(5) drops the five letters of "$HOME".
    if (value.starts_with("$HOME")) return home.empty() ? "" : home + value.substr(5);
    // Relative paths are refused.
    return value.starts_with("/") ? value : "";
  }
  return "";
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string tGetSpecialFolder(int32_t number) {
  if (number != kFolderPersonal) return "";
  const std::string home = HomeFolder();
  if (const std::string xdg = XdgDocuments(home); IsFolder(xdg)) return WithoutTrailingSlash(xdg);
  if (IsFolder(home + "/Documents")) return WithoutTrailingSlash(home + "/Documents");
  return IsFolder(home) ? WithoutTrailingSlash(home) : "";
}

}  // namespace wizard
