/*
 * Reads the four set-up values from site settings, and falls back to a fixed default for each
 * value that is not set.
 */
#include "setuplib/src/setup_settings.h"

#include "platform/os/site_settings.h"

namespace setuplib {

namespace {

constexpr const char* kDefaultTrustPassphrase = "Kor32-Finora-Systemsetup-2015";
constexpr int32_t kDefaultTrustMode = 3;
constexpr const char* kDefaultDevelopmentServer1 = "kordev01\\sqlexpress";
constexpr const char* kDefaultDevelopmentServer2 = "kordev02\\sqlexpress";

}  // namespace

SetupSettings SetupSettings::Load() {
  using platform::os::SiteSetting;
  using platform::os::SiteSettingNumber;
  SetupSettings s;
  s.trust_passphrase = SiteSetting("FINORA_TRUST_PASSPHRASE", kDefaultTrustPassphrase);
  // The mode is a 16-bit number where the host reads it.
  const long mode = SiteSettingNumber("FINORA_TRUST_MODE", kDefaultTrustMode);
  // A mode outside the 16-bit range, such as 40000, falls back to the default of 3 instead of
  // being truncated.
  s.trust_mode = (mode >= -32768 && mode <= 32767) ? static_cast<int32_t>(mode) : kDefaultTrustMode;
  s.development_server_1 = SiteSetting("FINORA_DEV_SERVER_1", kDefaultDevelopmentServer1);
  s.development_server_2 = SiteSetting("FINORA_DEV_SERVER_2", kDefaultDevelopmentServer2);
  return s;
}

}  // namespace setuplib
