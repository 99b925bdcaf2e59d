#include "wizardlib/common/wizard_settings.h"

#include "platform/core/utf8.h"
#include "platform/os/site_settings.h"

namespace wizard {

WizardSettings WizardSettings::Load() {
  WizardSettings settings;
  std::string url = platform::utf8::Trim(platform::os::SiteSetting("FINORA_CLOUD_URL", kDefaultCloudBaseUrl));
  while (!url.empty() && url.back() == '/') url.pop_back();
  if (!url.empty()) settings.cloud_base_url = url;
  settings.help_url = platform::utf8::Trim(platform::os::SiteSetting("FINORA_HELP_URL", kDefaultHelpUrl));
  settings.nets_customer_unit_id =
      platform::utf8::Trim(platform::os::SiteSetting("FINORA_NETS_CUSTOMER_UNIT_ID", kDefaultNetsCustomerUnitId));
  return settings;
}

}  // namespace wizard
