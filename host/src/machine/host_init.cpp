#include "host/src/machine/host_init.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <memory>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/os/clock.h"
#include "host/src/assemblies/host_assemblies.h"
#include "host/src/config/host_config.h"
#include "host/src/machine/database_roles.h"
#include "host/src/machine/host_schema.h"
#include "host/src/session/company_database.h"
#include "host/src/session/database.h"
#include "host/src/session/sealing_secret.h"
#include "host/src/update/module_install.h"
#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "platform/crypto/aead_cipher.h"
#include "platform/crypto/installation_secret.h"
#include "platform/os/file_system.h"
#include "platform/os/registry.h"
#include "platform/os/site_settings.h"

namespace host {

namespace fs = std::filesystem;
using platform::ComError;

namespace {

// Two workstations that make a host on one shared database at once take turns.
constexpr std::string_view kInitLock = "finora.init";

int CurrentYear() {
  const std::time_t now = static_cast<std::time_t>(platform::os::NowSeconds());
  std::tm parts{};
  localtime_r(&now, &parts);
  return parts.tm_year + 1900;
}

// The demo company and user, each only where it is absent: a host that joins a shared
// company database finds them there and leaves the firm's data as it is.
void FillDemoData(Database& db) {
  Database::Statement client(
      db,
      "INSERT INTO koradmin.clients (clientnr, name, orgnr, yr) VALUES (?, ?, ?, ?) "
      "ON CONFLICT DO NOTHING");
  client.BindInt(1, DemoData::kClientNumber).BindText(2, DemoData::kCompanyName);
  client.BindText(3, DemoData::kOrganisationNumber).BindInt(4, CurrentYear());
  client.Run();
  Database::Statement user(
      db,
      "INSERT INTO koradmin.users (id, username, fullname, email, phone, role) VALUES (?, ?, ?, "
      "?, ?, 'admin') ON CONFLICT DO NOTHING");
  user.BindInt(1, DemoData::kUserId)
      .BindText(2, DemoData::kUserName)
      .BindText(3, DemoData::kUserFullName);
  user.BindText(4, DemoData::kUserEmail).BindText(5, DemoData::kUserPhone);
  user.Run();
  if (db.RowsChanged() > 0) db.KeepGeneratorAhead(TableName{"koradmin", "users"}, "id");
  Database::Statement company(
      db,
      "INSERT INTO y.bedrift (navn, orgnr, bankgiro, adresse, postnr, poststed) "
      "SELECT ?, ?, ?, 'Storgata 1', '0155', 'Oslo' WHERE NOT EXISTS (SELECT 1 FROM y.bedrift)");
  company.BindText(1, DemoData::kCompanyName)
      .BindText(2, DemoData::kOrganisationNumber)
      .BindText(3, DemoData::kBankGiro);
  company.Run();
  for (const auto& [number, name] : {std::pair{DemoData::kBankGiro, "Driftskonto"},
                                     std::pair{DemoData::kSecondAccount, "Skattetrekkskonto"}}) {
    Database::Statement account(db,
                                "INSERT INTO y.bankkonto (kontonr, navn) SELECT ?, ? WHERE NOT "
                                "EXISTS (SELECT 1 FROM y.bankkonto WHERE kontonr = ?)");
    account.BindText(1, number).BindText(2, name).BindText(3, number);
    account.Run();
  }
}

// The person who makes the host is its first administrator; on a shared database that
// already has one (beside the demo user), an administrator adds them.
void AddFirstAdministrator(Database& db, const std::string& login_name,
                           const AdministratorContact& contact) {
  if (login_name.empty()) return;
  Database::Statement others(
      db, "SELECT count(*) FROM koradmin.users WHERE role = 'admin' AND username <> ?");
  others.BindText(1, DemoData::kUserName);
  if (!others.Step() || others.Int(0) > 0) return;
  Database::Statement add(
      db, "INSERT INTO koradmin.users (username, fullname, email, phone, role) VALUES (?, ?, ?, "
          "?, 'admin') ON CONFLICT DO NOTHING");
  add.BindText(1, login_name).BindText(2, contact.fullname.empty() ? login_name : contact.fullname);
  add.BindText(3, contact.email).BindText(4, contact.phone);
  add.Run();
}

// The host's tables and first rows in one transaction: all of them or, when a step fails,
// nothing.
void MakeDatabases(Database& db, const std::function<void(Database&)>& before_commit,
                   const std::string& first_administrator,
                   const AdministratorContact& contact) {
  Database::Transaction tx(db);
  db.LockForUpdate(kInitLock);
  CreateHostSchema(db);
  // A shared database made by an earlier version gets the current tables.
  UpgradeHostSchema(db);
  FillDemoData(db);
  AddFirstAdministrator(db, first_administrator, contact);
  before_commit(db);
  tx.Commit();
}

// The installation secret that init gives the host: the first workstation's (--secret),
// the one the prefix holds already, or a new one. It reaches its file only when the company
// database has taken its check value, so that a refused init leaves no secret behind that
// a retry would have to replace.
class InitSecret {
 public:
  InitSecret(const std::string& path, const std::string& given_file) : m_path(path) {
    if (!given_file.empty()) {
      std::optional<std::string> given = platform::crypto::ReadInstallationSecret(given_file);
      if (!given) {
        throw ComError(platform::kErrFileNotFound,
                       "Installasjonsnøkkelen \"" + given_file + "\" finnes ikke");
      }
      m_bytes = std::move(*given);
      m_given = true;
    }
    std::optional<std::string> own = platform::crypto::ReadInstallationSecret(path);
    if (own && m_given && *own != m_bytes) {
      platform::crypto::Wipe(*own);
      throw ComError(platform::kErrInvalidProcedureCall,
                     "\"" + path + "\" holds another installation secret than \"" + given_file +
                         "\"; the values sealed under it could not be read any more. Move it "
                         "away first if nothing is sealed under it");
    }
    m_in_place = own.has_value();
    if (own && !m_given) m_bytes = std::move(*own);
    if (own) platform::crypto::Wipe(*own);
    if (m_bytes.empty()) m_bytes = platform::crypto::RandomBytes(platform::crypto::kInstallationSecretSize);
  }
  ~InitSecret() { platform::crypto::Wipe(m_bytes); }
  InitSecret(const InitSecret&) = delete;
  InitSecret& operator=(const InitSecret&) = delete;

  // Refuses, before anything is written, a database whose sealed values another secret
  // opens: a workstation that joins must bring the first one's secret.
  void CheckAgainst(Database& db) const {
    const std::optional<std::string> stored = StoredSecretCheck(db);
    if (stored ? *stored == Check() : !HoldsSealedValues(db) || m_given || m_in_place) return;
    if (!m_given && !m_in_place) {
      throw ComError(platform::kErrInvalidProcedureCall,
                     "Firmadatabasen har allerede passord som er kryptert med installasjonsnøkkelen "
                     "til en annen arbeidsstasjon. Kjør init på nytt med --secret FIL, der FIL er "
                     "en kopi av installation.key fra den første arbeidsstasjonen.");
    }
    throw ComError(platform::kErrInvalidData,
                   "Installasjonsnøkkelen er ikke den som passordene i firmadatabasen er "
                   "kryptert med. Bruk --secret med installation.key fra den første "
                   "arbeidsstasjonen.");
  }

  // In the transaction of the databases: their check value, then the secret's file.
  void Keep(Database& db) {
    CheckAgainst(db);
    m_registered = !StoredSecretCheck(db).has_value();
    if (KeepSecretCheck(db, Check()) != Check()) CheckAgainst(db);
    if (m_in_place) return;
    m_placed = platform::crypto::PlaceInstallationSecret(m_path, m_bytes);
    if (!m_placed && platform::crypto::LoadInstallationSecret(m_path) != m_bytes) {
      throw ComError(platform::kErrInvalidProcedureCall,
                     "\"" + m_path + "\" was made by another process meanwhile");
    }
  }

  // After a failed init: the file goes again unless a database that stays knows it.
  void Undo(bool database_stays) {
    if (m_placed && !(database_stays && m_registered)) ::unlink(m_path.c_str());
  }

 private:
  std::string Check() const { return platform::crypto::InstallationSecretCheck(m_bytes); }

  std::string m_path;
  std::string m_bytes;
  bool m_given = false;
  bool m_in_place = false;
  bool m_placed = false;
  bool m_registered = false;
};

// Adds the host's settings to the prefix's settings file; settings already there win. The
// chosen ones replace any line of theirs, and a chosen setting without a value goes.
void WriteSettings(const HostConfig& config,
                   const std::vector<std::pair<std::string, std::string>>& chosen) {
  namespace file = platform::os::site_settings_file;
  const std::string text = file::Read(config.prefix);
  const std::vector<std::pair<std::string, std::string>> defaults = {
      {"FINORA_CLIENT_NUMBER", std::to_string(DemoData::kClientNumber)},
      {"FINORA_SMTP_HOST", "127.0.0.1"},
      {"FINORA_SMTP_PORT", "2525"},
      {"FINORA_SMTP_TLS", "none"}};
  const std::string next = file::Replace(file::AddMissing(text, defaults), chosen);
  if (next == text) return;
  if (!file::Write(config.prefix, next)) {
    throw ComError(platform::kErrFileNotFound, "Cannot write " + file::PathIn(config.prefix));
  }
}

// Holds the prefix's init lock (between processes) while a host is made in it, so that
// one init never takes another's unfinished work for a killed one's.
class InitLock {
 public:
  explicit InitLock(const std::string& prefix)
      : m_fd(::open(prefix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (m_fd < 0) throw ComError(platform::kErrFileNotFound, "Cannot open the folder " + prefix);
    while (::flock(m_fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(m_fd);
        throw ComError(platform::kErrFileNotFound, "Cannot lock the folder " + prefix);
      }
    }
  }
  ~InitLock() { ::close(m_fd); }
  InitLock(const InitLock&) = delete;
  InitLock& operator=(const InitLock&) = delete;

 private:
  int m_fd;
};

constexpr std::string_view kUnfinishedPrefix = ".db-init-";

// The databases of an init that was killed before it finished.
void RemoveUnfinishedDatabases(const std::string& prefix) {
  std::error_code ec;
  for (fs::directory_iterator it(prefix, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind(kUnfinishedPrefix, 0) == 0) {
      std::error_code remove_ec;
      fs::remove_all(it->path(), remove_ec);
    }
  }
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

void InitHost(const std::string& prefix, const InitOptions& options,
              const std::string& first_administrator, const AdministratorContact& contact) {
  if (prefix.empty())
    throw ComError(platform::kErrInvalidProcedureCall, "No prefix: give --prefix or FINORA_PREFIX");
  if (!platform::os::MakeDirectories(prefix, 0755)) {
    throw ComError(platform::kErrFileNotFound, "Cannot make the folder \"" + prefix + "\"");
  }
  InitLock lock(prefix);
  if (HostExists(prefix))
    throw ComError(platform::kErrInvalidProcedureCall, "\"" + prefix + "\" already holds a host");
  HostConfig config;
  config.prefix = prefix;
  const std::string shared_db = platform::utf8::Trim(
      options.db.empty() ? platform::os::SiteSetting("FINORA_DB", "") : options.db);
  // Read before anything is made: a bad address changes nothing.
  const CompanyDatabaseAddress address =
      shared_db.empty() ? CompanyDatabaseAddress{} : SplitCompanyDatabaseAddress(shared_db);
  // The databases are made in a folder beside their place and renamed into it as the last
  // step: every command takes the databases' folder for the sign of a host, so an init
  // killed on the way leaves no host that seems whole, and the next init does it again.
  RemoveUnfinishedDatabases(prefix);
  std::error_code ec;
  if (fs::is_directory(config.DbFolder(), ec) && fs::is_empty(config.DbFolder(), ec))
    fs::remove(config.DbFolder(), ec);
  if (fs::exists(config.DbFolder(), ec)) {
    throw ComError(platform::kErrInvalidProcedureCall,
                   "\"" + config.DbFolder() +
                       "\" finnes, men inneholder ikke vertens databaser; flytt mappen bort og "
                       "kjør init på nytt");
  }
  // mkdtemp makes it 0700, as the databases' folder is.
  std::string building = prefix + "/" + std::string(kUnfinishedPrefix) + "XXXXXX";
  if (!::mkdtemp(building.data())) {
    throw ComError(platform::kErrFileNotFound, "Cannot make a folder in \"" + prefix + "\"");
  }
  // On failure only what this run made goes again.
  std::vector<fs::path> made{building};
  std::vector<std::string> folders{config.ProgramFolder()};
  const fs::path hive = platform::os::HivePath(platform::os::HKEY_LOCAL_MACHINE);
  if (!hive.empty()) folders.push_back(hive.parent_path());
  for (const std::string& folder : folders) {
    if (!fs::exists(folder)) made.emplace_back(folder);
  }
  std::unique_ptr<InitSecret> secret;
  bool shared_database_made = false;
  try {
    // Placed in the databases' transaction before it commits, so that no host exists
    // without the secret of its encrypted values; one that is there already is kept.
    // Workstations that share a company database share the secret too, given from the
    // file of the first.
    const std::string secret_path = platform::crypto::InstallationSecretPath(prefix);
    secret = std::make_unique<InitSecret>(secret_path, options.secret_file);
    const auto keep_secret = [&](Database& db) { secret->Keep(db); };
    std::vector<std::pair<std::string, std::string>> chosen;
    if (address.conninfo.empty()) {
      auto db = Database::Open(building);
      MakeDatabases(*db, keep_secret, first_administrator, contact);
    } else {
      {
        auto db = Database::Connect(address.conninfo, address.password);
        // A join that would seal under a secret of its own is refused before anything is
        // written.
        secret->CheckAgainst(*db);
        // The database enforces each role's rights itself: its group roles and grants.
        MakeDatabases(
            *db,
            [&](Database& made) {
              keep_secret(made);
              ApplyDatabaseGrants(made);
            },
            first_administrator, contact);
        shared_database_made = true;
      }
      // The password never stands in the settings in the clear.
      chosen = {
          {"FINORA_DB", address.conninfo},
          {"FINORA_DB_PASSWORD", address.password.empty()
                                     ? std::string()
                                     : SealCompanyDatabasePassword(address.password, secret_path)}};
      if (!platform::os::ReplaceSecretFileAtomically(
              building + "/" + HostConfig::kSharedDatabaseMark,
              "The company's databases are on the PostgreSQL server that FINORA_DB in "
              "finora.conf names.\n")) {
        throw ComError(platform::kErrFileNotFound, "Cannot write in " + building);
      }
    }
    InstallModuleFiles(config);
    InstallHostAssemblies(config);
    WriteSettings(config, chosen);
    if (::rename(building.c_str(), config.DbFolder().c_str()) != 0) {
      throw ComError(platform::kErrFileNotFound,
                     "Cannot rename " + building + " to " + config.DbFolder());
    }
    SyncFolder(prefix);
  } catch (...) {
    for (const auto& folder : made) fs::remove_all(folder, ec);
    if (secret) secret->Undo(shared_database_made);
    throw;
  }
}

}  // namespace host
