#pragma once
#include <cstdint>
#include <string>

namespace setuplib {

// The set-up library's site values and secrets, read from the environment or the prefix's
// finora.conf, with the module's fixed values as defaults.
struct SetupSettings {
  // Passphrase and mode of the proof of origin; the host holds the same values.
  std::string trust_passphrase;  // FINORA_TRUST_PASSPHRASE
  int32_t trust_mode = 0;        // FINORA_TRUST_MODE
  // Database servers of development, server\instance; the module is not installed there.
  std::string development_server_1;  // FINORA_DEV_SERVER_1
  std::string development_server_2;  // FINORA_DEV_SERVER_2

  static SetupSettings Load();
};

}  // namespace setuplib
