/*
 * Checks that CloudSettings::Load takes its base URL from FINORA_CLOUD_URL, drops trailing slashes
 * and uses the default when the variable is unset or empty. It also checks that both API URLs
 * derive from that base. Values that are not http or https addresses must raise a ComError whose
 * text names the setting and the value.
 */
#include "cloud/cloud_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <optional>
#include <string>
#include "platform/core/com_error.h"

namespace cloud {
namespace {

TEST(CloudSettingsTest, CloudUrlIsASettingWithAFixedDefault) {
  // The original value is saved here and restored at the end, so tests that run later see the
  // environment as it was.
  const char* old = std::getenv("FINORA_CLOUD_URL");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  const struct {
    const char* setting;  // nullptr: unset
    const char* base;
  } cases[] = {
      {nullptr, CloudSettings::kDefaultBaseUrl},
      {"https://sky.example:8443", "https://sky.example:8443"},
      {"https://sky.example/root//", "https://sky.example/root"},
      {"", CloudSettings::kDefaultBaseUrl},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(unset)");
    if (c.setting)
      setenv("FINORA_CLOUD_URL", c.setting, 1);
    else
      unsetenv("FINORA_CLOUD_URL");
    const CloudSettings settings = CloudSettings::Load();
    EXPECT_EQ(settings.base_url, c.base);
    EXPECT_EQ(settings.PublicApiUrl(), std::string(c.base) + "/api/public/");
    EXPECT_EQ(settings.NetsApiUrl(), std::string(c.base) + "/api/nets/");
  }
  // A value that is no http or https address is refused where it is read, naming both.
  for (const char* bad : {"127.0.0.1:8787", "ftp://sky.example", "http://", "sky.example/api"}) {
    SCOPED_TRACE(bad);
    setenv("FINORA_CLOUD_URL", bad, 1);
    try {
      // Load must throw. Reaching ADD_FAILURE means it returned normally.
      CloudSettings::Load();
      ADD_FAILURE() << "no error";
    } catch (const platform::ComError& e) {
      EXPECT_EQ(e.Description(), "Innstillingen FINORA_CLOUD_URL har verdien \"" +
                                     std::string(bad) +
                                     "\", som ikke er en http- eller https-adresse");
    }
  }
  if (saved)
    setenv("FINORA_CLOUD_URL", saved->c_str(), 1);
  else
    unsetenv("FINORA_CLOUD_URL");
}

}  // namespace
}  // namespace cloud
