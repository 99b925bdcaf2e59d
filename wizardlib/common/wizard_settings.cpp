/*
 * Reads the library's site values: Load fills the customer-unit id, trimmed, from its setting or
 * the built-in default, and HelpUrl reads its address again on each call.
 */
#include "wizardlib/common/wizard_settings.h"

#include "platform/core/utf8.h"
#include "platform/net/url_setting.h"
#include "platform/os/site_settings.h"

namespace wizard {

WizardSettings WizardSettings::Load() {
  WizardSettings settings;
  settings.nets_customer_unit_id = platform::utf8::Trim(
      platform::os::SiteSetting("FINORA_NETS_CUSTOMER_UNIT_ID", kDefaultNetsCustomerUnitId));
  return settings;
}

std::string WizardSettings::HelpUrl() {
  return platform::net::UrlSetting("FINORA_HELP_URL", kDefaultHelpUrl);
}

}  // namespace wizard
