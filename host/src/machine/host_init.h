#pragma once
#include <cstdint>
#include <string>

namespace host {

// What a fresh host holds: the demo company, its accounts and the signed-in user.
struct DemoData {
  static constexpr int32_t kClientNumber = 1001;
  static constexpr const char* kCompanyName = "Demo AS";
  static constexpr const char* kOrganisationNumber = "987654325";  // control digit by modulus 11
  static constexpr const char* kBankGiro = "15031234562";          // control digit by modulus 11
  static constexpr const char* kSecondAccount = "15037654326";
  static constexpr int32_t kUserId = 1;
  static constexpr const char* kUserName = "demo";
  static constexpr const char* kUserFullName = "Kari Nordmann";
  static constexpr const char* kUserEmail = "kari.nordmann@demo.example";
  static constexpr const char* kUserPhone = "22334455";
};

// Where init puts the host's databases.
struct InitOptions {
  // The firm's shared company database on PostgreSQL (a postgresql:// URL or libpq
  // key=value text); "" takes FINORA_DB, and when that is empty too the databases are
  // SQLite files in the prefix.
  std::string db;
  // A file with the installation secret of the firm's first workstation, so that what one
  // seals the others open; "" makes a secret of the prefix's own.
  std::string secret_file;
};

// The first administrator's contact data, which the module's registrations offer as the
// contact person; "" leaves one out (the full name then is the login name).
struct AdministratorContact {
  std::string fullname;
  std::string email;
  std::string phone;
};

// Makes a fresh host in prefix: the host's databases with the demo company and user, the
// current client and user in the prefix's settings, and the module's patch file in the
// patch folder. Raises ComError when the prefix already holds a host or a step fails;
// what it made up to then is removed again. The databases reach their place last, in one
// rename: an init killed on the way leaves no host, and the next init makes it anew.
//
// On a shared company database init makes the schemas y, a and koradmin and the host's
// tables where they are missing and the demo rows where they are absent, so a workstation
// that joins a database in use leaves its data as it is. The prefix's settings keep the
// address (FINORA_DB) without its password; the password is kept sealed under the
// installation secret (FINORA_DB_PASSWORD).
//
// first_administrator, the login name of the person making the host, becomes its first
// administrator, unless the database already has one beside the demo user; "" adds nobody.
void InitHost(const std::string& prefix, const InitOptions& options = {},
              const std::string& first_administrator = "",
              const AdministratorContact& contact = {});

}  // namespace host
