/*
 * Reads the dashboard's site values into one struct, each setting falling back to the struct's
 * fixed default when the site does not set it.
 */
#include "wizardlib/remitdash/remit_settings.h"

#include "platform/os/site_settings.h"

namespace wizard {

RemitSettings RemitSettings::Load() {
  using platform::os::SiteSetting;
  RemitSettings settings;
  settings.passphrase = SiteSetting("FINORA_STORED_PASSWORD_PASSPHRASE", kDefaultPassphrase);
  settings.support_name = SiteSetting("FINORA_SUPPORT_NAME", kDefaultSupportName);
  settings.support_email = SiteSetting("FINORA_SUPPORT_EMAIL", kDefaultSupportEmail);
  settings.support_phone = SiteSetting("FINORA_SUPPORT_PHONE", kDefaultSupportPhone);
  return settings;
}

}  // namespace wizard
