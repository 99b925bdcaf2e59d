/*
 * Opens the host's databases from its configuration, and keeps the company database's password out
 * of addresses, error texts and settings. OpenHostDatabase picks SQLite files or a PostgreSQL
 * connection. For PostgreSQL it unseals the stored password with the installation secret and wipes
 * it after the connect, whether the connect succeeds or fails. SplitCompanyDatabaseAddress moves a
 * password out of an address using libpq's own parser. PasswordsOf and PercentDecoded find every
 * form a password may take in an address, so that WithoutAddressPassword can mask each one in text
 * that echoes it.
 */
#include "host/src/session/company_database.h"

#include <libpq-fe.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "host/src/session/conninfo_text.h"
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

// True only for a regular file; a directory or a missing path gives false.
bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "%41" as "A": a URL's password as libpq reads it.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a '%' followed by two hex digits is decoded, so "p%40ss" becomes "p@ss" while "50%" and
    // "%zz" stay as written.
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The passwords an address may hold, read as loosely as a damaged address needs: the
// user information of a URL, a password parameter of its query, a password=value pair.
std::vector<std::string> PasswordsOf(std::string_view address) {
  std::vector<std::string> found;
  // Both the raw secret and its decoded form are kept, because a message may echo either one.
  auto add = [&](std::string_view secret) {
    if (secret.empty()) return;
    found.emplace_back(secret);
    if (std::string decoded = PercentDecoded(secret); decoded != secret) found.push_back(decoded);
  };
  if (const size_t scheme = address.find("://"); scheme != std::string_view::npos) {
    const std::string_view rest = address.substr(scheme + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?"));
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
      const std::string_view user_info = authority.substr(0, at);
      if (const size_t colon = user_info.find(':'); colon != std::string_view::npos)
        add(user_info.substr(colon + 1));
    }
  }
  // Each occurrence of the word is tried in turn, case-insensitively, covering both key=value text
  // and URL query parameters such as "?password=x&sslmode=require".
  const std::string lower = platform::utf8::ToLower(address);
  for (size_t at = lower.find("password"); at != std::string::npos;
       at = lower.find("password", at + 1)) {
    size_t value = at + 8;
    while (value < address.size() && address[value] == ' ') ++value;
    if (value >= address.size() || address[value] != '=') continue;
    ++value;
    while (value < address.size() && address[value] == ' ') ++value;
    if (value < address.size() && address[value] == '\'') {
      size_t end = value + 1;
      while (end < address.size() && address[end] != '\'') end += address[end] == '\\' ? 2 : 1;
      add(address.substr(value + 1, std::min(end, address.size()) - value - 1));
    } else {
      // An unquoted value ends at a space or '&'. When there is neither, npos minus value makes
      // the substring run to the end.
      add(address.substr(value, address.find_first_of(" &", value) - value));
    }
  }
  // The longest first, so that a part of one never leaves the rest of it standing.
  std::sort(found.begin(), found.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return found;
}

}  // namespace

std::string WithoutAddressPassword(std::string_view text, std::string_view address) {
  std::string out(text);
  for (const std::string& secret : PasswordsOf(address))
    out = platform::utf8::ReplaceAll(out, secret, "***");
  return out;
}

std::shared_ptr<Database> OpenHostDatabase(const HostConfig& config, bool read_only) {
  // An empty database setting means the SQLite files of the prefix.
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
  // Wiping on both paths keeps the plain password out of memory whether the connect succeeds or
  // raises.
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
  // A null result means the parse failed. When no error text came back either, the failure is
  // reported as out of memory.
  if (!options) {
    // libpq echoes the address, password and all.
    const std::string why =
        error ? WithoutAddressPassword(platform::utf8::Trim(error), conninfo) : "out of memory";
    PQfreemem(error);
    throw ComError(platform::kErrInvalidData,
                   "The address of the company database is not valid: " + why);
  }
  CompanyDatabaseAddress address;
  std::string rest;
  // libpq returns every known keyword, and those not set in the address have a null val, so they
  // are skipped.
  for (const PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val) continue;
    if (std::string_view(o->keyword) == "password") {
      address.password = o->val;
    } else {
      // Each value is quoted, so a value containing spaces or quotes cannot break the rebuilt text
      // or add a keyword.
      rest += (rest.empty() ? "" : " ") + std::string(o->keyword) + "=" + ConninfoQuoted(o->val);
    }
  }
  PQconninfoFree(options);
  // Without a password the address stays as it was given.
  address.conninfo = address.password.empty() ? conninfo : rest;
  return address;
}

std::string SealCompanyDatabasePassword(const std::string& password,
                                        const std::string& secret_path) {
  // The secret is held only for this call.
  const platform::crypto::ScopedInstallationSecret secret(secret_path);
  return platform::crypto::SealText(password, secret.Bytes(), kPasswordContext);
}

// Keeps the original error number and adds to the text that every workstation needs the same
// installation secret.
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
