#pragma once
#include <cstdint>
#include <string>

namespace host {

// Where a host's state lives in its prefix, and who works in it: the current client, the
// signed-in user and the database server's name. Defaults come from the prefix's settings
// (written by init); the command line may override them.
struct HostConfig {
  std::string prefix;
  int32_t client_number = 0;  // FINORA_CLIENT_NUMBER
  int32_t user_id = 0;        // FINORA_USER_ID
  std::string server_name;    // FINORA_DB_SERVER, the connection's "Server Name"

  // Reads the settings of the prefix named by FINORA_PREFIX.
  static HostConfig Load();

  std::string DbFolder() const { return prefix + "/db"; }
  std::string ProgramFolder() const { return prefix + "/program"; }
  std::string PatchFolder() const { return ProgramFolder() + "/patches"; }
  std::string SettingsFile() const { return prefix + "/finora.conf"; }
};

// True when the prefix holds a host made by init.
bool HostExists(const std::string& prefix);

}  // namespace host
