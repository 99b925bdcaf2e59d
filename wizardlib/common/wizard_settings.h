#pragma once
#include <string>

namespace wizard {

// Site values of the wizard library: each a setting (environment variable, else the
// prefix's finora.conf) with the library's fixed value as its default. Read with Load()
// when needed, so a changed setting counts from the next use. The cloud service's address
// is a setting of the cloud client (cloud::CloudSettings).
struct WizardSettings {
  // The support site's article on making a new OCR agreement straight from the
  // accounting program, opened by the wizard's help button: FINORA_HELP_URL.
  // Read when the button is pressed, so that a wrong one stops nothing else.
  static constexpr const char* kDefaultHelpUrl =
      "https://hjelp.finora.no/artikler/ny-ocr-avtale-fra-regnskapsprogrammet";
  static std::string HelpUrl();
  // The provider's own eight-digit customer-unit id at Nets. A company whose recorded OCR
  // agreement id is this one has no agreement of its own: FINORA_NETS_CUSTOMER_UNIT_ID.
  static constexpr const char* kDefaultNetsCustomerUnitId = "10203040";
  std::string nets_customer_unit_id = kDefaultNetsCustomerUnitId;

  static WizardSettings Load();
};

}  // namespace wizard
