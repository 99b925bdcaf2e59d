#include "host/src/config/host_config.h"

#include <sys/stat.h>

#include "platform/os/site_settings.h"

namespace host {

namespace {

constexpr const char* kDefaultServerName = "localhost\\finora";

int32_t WholeSetting(const char* name) {
  const long value = platform::os::SiteSettingNumber(name, 0);
  return (value > 0 && value <= INT32_MAX) ? static_cast<int32_t>(value) : 0;
}

}  // namespace

HostConfig HostConfig::Load() {
  HostConfig config;
  config.prefix = platform::os::Prefix();
  config.client_number = WholeSetting("FINORA_CLIENT_NUMBER");
  config.user_id = WholeSetting("FINORA_USER_ID");
  config.server_name = platform::os::SiteSetting("FINORA_DB_SERVER", kDefaultServerName);
  return config;
}

bool HostExists(const std::string& prefix) {
  struct stat st {};
  return !prefix.empty() && ::stat((prefix + "/db/koradmin.db").c_str(), &st) == 0 &&
         S_ISREG(st.st_mode);
}

}  // namespace host
