#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "host/src/config/host_config.h"
#include "host/src/session/database.h"

namespace host {

// The host's databases where its settings put them: the firm's shared company database on
// PostgreSQL when FINORA_DB names one (with the password of FINORA_DB_PASSWORD, opened
// with the installation's secret), else the SQLite files of the prefix. Raises ComError
// when they cannot be opened, and when the prefix's host keeps its databases on PostgreSQL
// but no FINORA_DB names the server.
std::shared_ptr<Database> OpenHostDatabase(const HostConfig& config, bool read_only = false);

// A shared company database's address as a prefix keeps it: the address without its
// password, and the password apart ("" when it has none).
struct CompanyDatabaseAddress {
  std::string conninfo;
  std::string password;
};

// Takes the password out of a postgresql:// URL or libpq key=value text; an address with
// a password comes back as key=value text. Raises ComError when the address is not valid.
CompanyDatabaseAddress SplitCompanyDatabaseAddress(const std::string& conninfo);

// The text (an error message that may echo the address) with every password that the
// address holds, well formed or not, replaced by "***".
std::string WithoutAddressPassword(std::string_view text, std::string_view address);

// The password sealed under the installation secret at secret_path, as FINORA_DB_PASSWORD
// holds it, and back. Raises ComError when the secret cannot be read or the sealed text
// was sealed under another secret.
std::string SealCompanyDatabasePassword(const std::string& password,
                                        const std::string& secret_path);
std::string OpenCompanyDatabasePassword(const std::string& sealed, const std::string& secret_path);

}  // namespace host
