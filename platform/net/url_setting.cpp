/*
 * Reads an address from the site settings, trimmed, and uses the fallback when the value is unset
 * or blank.
 */
#include "platform/net/url_setting.h"

#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/net/http_request.h"
#include "platform/os/site_settings.h"

namespace platform::net {

std::string UrlSetting(std::string_view name, std::string_view fallback) {
  std::string url = utf8::Trim(os::SiteSetting(name, ""));
  if (url.empty()) url = std::string(fallback);
  if (UrlOrigin(url).empty()) {
    throw ComError(kErrInvalidProcedureCall, "Innstillingen " + std::string(name) +
                                                 " har verdien \"" + url +
                                                 "\", som ikke er en http- eller https-adresse");
  }
  return url;
}

}  // namespace platform::net
