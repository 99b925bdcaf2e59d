#pragma once
#include <string>

namespace wizard {

// Site values of the remittance dashboard: each a setting (environment variable, else the
// prefix's finora.conf) with the library's fixed value as its default, read at each use.
struct RemitSettings {
  // The passphrase under which key passwords and agreement passwords are stored:
  // FINORA_STORED_PASSWORD_PASSPHRASE. Changing it makes the stored passwords unreadable.
  static constexpr const char* kDefaultPassphrase =
      "%&35{}!=QWZT7%!KM¤£[!*!+407228bx3ke+!*!*6€?§*52qwez";
  // The service provider named as support in the requests to Nets: FINORA_SUPPORT_NAME,
  // FINORA_SUPPORT_EMAIL, FINORA_SUPPORT_PHONE.
  static constexpr const char* kDefaultSupportName = "Varndal AS";
  static constexpr const char* kDefaultSupportEmail = "support@varndal.no";
  static constexpr const char* kDefaultSupportPhone = "22334455";

  std::string passphrase = kDefaultPassphrase;
  std::string support_name = kDefaultSupportName;
  std::string support_email = kDefaultSupportEmail;
  std::string support_phone = kDefaultSupportPhone;

  static RemitSettings Load();
};

}  // namespace wizard
