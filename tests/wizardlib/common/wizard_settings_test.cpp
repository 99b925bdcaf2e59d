/*
 * Checks that WizardSettings::Load takes the cloud base URL from FINORA_CLOUD_URL and falls back
 * to kDefaultCloudBaseUrl when the variable is unset or empty. It also checks that the public and
 * nets API URLs are built from that base.
 */
#include "wizardlib/common/wizard_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace wizard {
namespace {

TEST(WizardSettingsTest, CloudUrlIsASettingWithAFixedDefault) {
  const char* old = std::getenv("FINORA_CLOUD_URL");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  // Trailing slashes on the setting are stripped, so "root//" joins the API paths with exactly one
  // slash.
  const struct {
    const char* setting;  // nullptr: unset
    const char* base;
  } cases[] = {
      {nullptr, WizardSettings::kDefaultCloudBaseUrl},
      {"https://sky.example:8443", "https://sky.example:8443"},
      {"https://sky.example/root//", "https://sky.example/root"},
      {"", WizardSettings::kDefaultCloudBaseUrl},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(unset)");
    if (c.setting) setenv("FINORA_CLOUD_URL", c.setting, 1);
    else unsetenv("FINORA_CLOUD_URL");
    const WizardSettings settings = WizardSettings::Load();
    EXPECT_EQ(settings.cloud_base_url, c.base);
    EXPECT_EQ(settings.PublicApiUrl(), std::string(c.base) + "/api/public/");
    EXPECT_EQ(settings.NetsApiUrl(), std::string(c.base) + "/api/nets/");
  }
  // Puts the variable back as it was before the test, so later tests see the same environment.
  if (saved) setenv("FINORA_CLOUD_URL", saved->c_str(), 1);
  else unsetenv("FINORA_CLOUD_URL");
}

}  // namespace
}  // namespace wizard
