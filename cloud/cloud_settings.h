#pragma once
#include <string>

namespace cloud {

// Where the cloud service answers: a setting (environment variable, else the prefix's
// finora.conf) with the built-in address as its default. Read with Load() when needed,
// so a changed setting counts from the next call.
struct CloudSettings {
  // The service's base URL, without a trailing "/": FINORA_CLOUD_URL. Load raises
  // ComError when the setting is no http or https URL.
  static constexpr const char* kDefaultBaseUrl = "http://127.0.0.1:8787";
  std::string base_url = kDefaultBaseUrl;

  static CloudSettings Load();

  // The two roots of the service's API: the base URL followed by "/api/public/" or
  // "/api/nets/".
  std::string PublicApiUrl() const { return base_url + "/api/public/"; }
  std::string NetsApiUrl() const { return base_url + "/api/nets/"; }
};

}  // namespace cloud
