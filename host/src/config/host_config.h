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
  // The host user at work, by name: the login name of the person running the program, or
  // another that an administrator names (--user); "" names nobody. No setting chooses it.
  std::string user_name;
  // The login name of the person running the program; "" inside a program that embeds the
  // host and names its user itself (the tests). Anyone but an administrator works as this
  // user, whatever user_name says.
  std::string login_name;
  // Set for a program a person runs: a process whose user id has no login name in the
  // system then gets no user at all.
  bool needs_login = false;
  std::string server_name;    // FINORA_DB_SERVER, the connection's "Server Name"
  // FINORA_DB: the firm's shared company database on PostgreSQL, a postgresql:// URL or
  // libpq key=value text; "" for the databases in the prefix (SQLite).
  std::string db;
  // FINORA_DB_PASSWORD: the password to db, sealed under the installation's secret.
  std::string db_password;

  // Reads the settings of the prefix named by FINORA_PREFIX.
  static HostConfig Load();
  // This process's workstation, as the audit trail names it: FINORA_WORKSTATION, else the
  // machine's host name.
  static std::string Workstation();
  // The login name of the person running the process (from the system's user database,
  // not from the environment); "" when it has none.
  static std::string LoginName();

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
