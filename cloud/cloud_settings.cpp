/*
 * Reads the base URL setting and strips every trailing slash, so each API root joins with exactly
 * one.
 */
#include "cloud/cloud_settings.h"

#include "platform/net/url_setting.h"

namespace cloud {

CloudSettings CloudSettings::Load() {
  CloudSettings settings;
  std::string url = platform::net::UrlSetting("FINORA_CLOUD_URL", kDefaultBaseUrl);
  while (!url.empty() && url.back() == '/') url.pop_back();
  settings.base_url = url;
  return settings;
}

}  // namespace cloud
