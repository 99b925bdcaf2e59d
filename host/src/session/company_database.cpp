#include "host/src/session/company_database.h"

#include <libpq-fe.h>
#include <sys/stat.h>

#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/crypto/aead_cipher.h"
#include "platform/crypto/installation_secret.h"

namespace host {

using platform::ComError;

namespace {

// The context of the key that seals the password: the key comes from the installation's
// secret, this only keeps it apart from the keys of other sealed values.
constexpr const char* kPasswordContext = "finora-host company database password";

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A value of a key=value text, in quotes with its quotes and backslashes escaped.
std::string Quoted(const std::string& value) {
  std::string out = "'";
  for (const char c : value) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace

std::shared_ptr<Database> OpenHostDatabase(const HostConfig& config, bool read_only) {
  if (config.db.empty()) {
    // Opening would make empty SQLite databases beside the mark of shared ones.
    if (!IsFile(config.DbFolder() + "/koradmin.db") && IsFile(config.SharedDatabaseMark())) {
      throw ComError(platform::kErrFileNotFound,
                     "The host in \"" + config.prefix +
                         "\" keeps its databases on a PostgreSQL server, but FINORA_DB names "
                         "none; set it in " +
                         config.SettingsFile());
    }
    return Database::Open(config.DbFolder(), read_only);
  }
  std::string password;
  if (!config.db_password.empty()) {
    password = OpenCompanyDatabasePassword(config.db_password,
                                           platform::crypto::InstallationSecretPath(config.prefix));
  }
  try {
    auto db = Database::Connect(config.db, password, read_only);
    platform::crypto::Wipe(password);
    return db;
  } catch (...) {
    platform::crypto::Wipe(password);
    throw;
  }
}

CompanyDatabaseAddress SplitCompanyDatabaseAddress(const std::string& conninfo) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  if (!options) {
    const std::string why = error ? platform::utf8::Trim(error) : "out of memory";
    PQfreemem(error);
    throw ComError(platform::kErrInvalidData,
                   "The address of the company database is not valid: " + why);
  }
  CompanyDatabaseAddress address;
  std::string rest;
  for (const PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val) continue;
    if (std::string_view(o->keyword) == "password") {
      address.password = o->val;
    } else {
      rest += (rest.empty() ? "" : " ") + std::string(o->keyword) + "=" + Quoted(o->val);
    }
  }
  PQconninfoFree(options);
  // Without a password the address stays as it was given.
  address.conninfo = address.password.empty() ? conninfo : rest;
  return address;
}

std::string SealCompanyDatabasePassword(const std::string& password,
                                        const std::string& secret_path) {
  const platform::crypto::ScopedInstallationSecret secret(secret_path);
  return platform::crypto::SealText(password, secret.Bytes(), kPasswordContext);
}

std::string OpenCompanyDatabasePassword(const std::string& sealed, const std::string& secret_path) {
  const platform::crypto::ScopedInstallationSecret secret(secret_path);
  try {
    return platform::crypto::OpenText(sealed, secret.Bytes(), kPasswordContext);
  } catch (const ComError& e) {
    throw ComError(e.Number(),
                   "The password of the company database (FINORA_DB_PASSWORD) cannot be read: " +
                       e.Description() +
                       ". Every workstation needs the installation secret of the one that stored "
                       "it: init --secret FILE");
  }
}

}  // namespace host
