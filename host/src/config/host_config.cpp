/*
 * Fills HostConfig from the prefix's site settings and from the system. Load reads the client, the
 * server and the shared database settings. Workstation and LoginName name this process's machine
 * and user. HostExists tests whether a prefix holds a host that init made.
 */
#include "host/src/config/host_config.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/core/utf8.h"
#include "platform/os/site_settings.h"

namespace host {

namespace {

constexpr const char* kDefaultServerName = "localhost\\finora";

int32_t WholeSetting(const char* name) {
  const long value = platform::os::SiteSettingNumber(name, 0);
  // A missing, zero, negative or too large value becomes 0 instead.
  return (value > 0 && value <= INT32_MAX) ? static_cast<int32_t>(value) : 0;
}

}  // namespace

HostConfig HostConfig::Load() {
  HostConfig config;
  config.prefix = platform::os::Prefix();
  config.client_number = WholeSetting("FINORA_CLIENT_NUMBER");
  config.server_name = platform::os::SiteSetting("FINORA_DB_SERVER", kDefaultServerName);
  config.db = platform::utf8::Trim(platform::os::SiteSetting("FINORA_DB", ""));
  config.db_password = platform::utf8::Trim(platform::os::SiteSetting("FINORA_DB_PASSWORD", ""));
  return config;
}

std::string HostConfig::Workstation() {
  std::string name = platform::utf8::Trim(platform::os::SiteSetting("FINORA_WORKSTATION", ""));
  if (!name.empty()) return name;
  char host[256] = {};
  // One byte is held back so that the zeroed buffer stays terminated even when a long name is cut.
  if (::gethostname(host, sizeof host - 1) == 0) name = host;
  return name.empty() ? "ukjent" : name;
}

std::string HostConfig::LoginName() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_name)
    return "";
  return found->pw_name;
}

bool HostExists(const std::string& prefix) {
  if (prefix.empty()) return false;
  // Either mark is enough: the SQLite admin database, or the mark left for a PostgreSQL host. A
  // directory with that name does not count.
  for (const std::string& mark :
       {std::string("koradmin.db"), std::string(HostConfig::kSharedDatabaseMark)}) {
    struct stat st {};
    if (::stat((prefix + "/db/" + mark).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
  }
  return false;
}

}  // namespace host
