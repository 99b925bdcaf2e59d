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
  // FINORA_DB: the firm's shared company database on PostgreSQL, a postgresql:// URL or
  // libpq key=value text; "" for the databases in the prefix (SQLite).
  std::string db;
  // FINORA_DB_PASSWORD: the password to db, sealed under the installation's secret.
  std::string db_password;

  // Reads the settings of the prefix named by FINORA_PREFIX.
  static HostConfig Load();

  std::string DbFolder() const { return prefix + "/db"; }
  std::string ProgramFolder() const { return prefix + "/program"; }
  std::string PatchFolder() const { return ProgramFolder() + "/patches"; }
  std::string SettingsFile() const { return prefix + "/finora.conf"; }
  // The mark that init leaves in DbFolder() when the databases are on PostgreSQL.
  std::string SharedDatabaseMark() const { return DbFolder() + "/" + kSharedDatabaseMark; }

  static constexpr const char* kSharedDatabaseMark = "company-database";
};

// True when the prefix holds a host made by init: its databases in the prefix, or the mark
// of a host whose databases are on PostgreSQL.
bool HostExists(const std::string& prefix);

}  // namespace host
