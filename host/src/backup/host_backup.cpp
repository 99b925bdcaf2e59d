#include "host/src/backup/host_backup.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>

#include "host/src/assemblies/host_assemblies.h"
#include "host/src/backup/archive_cipher.h"
#include "host/src/backup/backup_error.h"
#include "host/src/backup/postgres_snapshot.h"
#include "host/src/backup/sqlite_snapshot.h"
#include "host/src/backup/tar_archive.h"
#include "host/src/components/audit_trail.h"
#include "host/src/session/company_database.h"
#include "host/src/update/module_install.h"
#include "platform/core/utf8.h"
#include "platform/crypto/aead_cipher.h"
#include "platform/crypto/installation_secret.h"
#include "platform/os/file_system.h"
#include "platform/os/registry.h"
#include "platform/os/clock.h"

namespace host::backup {

namespace fs = std::filesystem;

namespace {

constexpr const char* kManifest = "finora-backup.txt";
constexpr const char* kSecret = "installation.key";
constexpr const char* kSettings = "finora.conf";
constexpr const char* kSqlite = "sqlite";
constexpr const char* kPostgres = "postgresql";

// The archive's own copy of secrets, wiped when it goes.
struct Entries {
  std::vector<TarEntry> files;
  ~Entries() {
    for (TarEntry& e : files) platform::crypto::Wipe(e.bytes);
  }
  const TarEntry* Find(const std::string& path) const {
    for (const TarEntry& e : files) {
      if (e.path == path) return &e;
    }
    return nullptr;
  }
};

bool IsFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

std::string ReadFile(const fs::path& path) {
  std::string text;
  if (const int error = platform::os::ReadWholeFile(path.string(), text); error != 0) {
    throw BackupError("En fil i verten kan ikke leses, så ingen sikkerhetskopi ble laget.",
                      path.string() + ": " + std::strerror(error));
  }
  return text;
}

// The files directly in folder whose names match, sorted.
std::vector<fs::path> FilesIn(const fs::path& folder, const std::regex& name) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (std::regex_match(it->path().filename().string(), name) && IsFile(it->path()))
      found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string UtcNow() { return platform::os::UtcNowText("%Y-%m-%dT%H:%M:%SZ"); }

std::map<std::string, std::string> Settings(const std::string& text) {
  std::map<std::string, std::string> settings;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = platform::utf8::Trim(text.substr(pos, end - pos));
    pos = end + 1;
    const size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    settings[platform::utf8::Trim(line.substr(0, eq))] = platform::utf8::Trim(line.substr(eq + 1));
  }
  return settings;
}

// The settings text with the named settings' lines replaced: a value "" drops the line.
std::string ReplaceSettings(const std::string& text,
                            const std::vector<std::pair<std::string, std::string>>& chosen) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t eq = line.find('=');
    const std::string name = eq == std::string::npos ? "" : platform::utf8::Trim(line.substr(0, eq));
    bool replaced = false;
    for (const auto& setting : chosen) replaced = replaced || (!name.empty() && setting.first == name);
    if (!replaced) out += line + "\n";
  }
  for (const auto& [name, value] : chosen) {
    if (!value.empty()) out += name + "=" + value + "\n";
  }
  return out;
}

const std::regex& AllowedPath() {
  static const std::regex allowed(
      "finora-backup\\.txt|installation\\.key|finora\\.conf|registry/[^/]+\\.hive|"
      "users/[^/]+/settings\\.ini|db/(y|a|koradmin)\\.db|postgresql/(tables|[0-9]+\\.rows)");
  return allowed;
}

// A private scratch folder for one call, removed with what it holds.
class ScratchFolder {
 public:
  ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/finora-restore-XXXXXX";
    if (!::mkdtemp(pattern.data()))
      throw BackupError("Ingen midlertidig mappe kan lages.", pattern);
    m_path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

void WriteWhole(const std::string& path, std::string_view bytes) {
  if (!platform::os::ReplaceFileAtomically(path, bytes, 0600)) {
    throw BackupError("Filen " + path + " kan ikke skrives. Sjekk at mappen finnes og at du kan skrive i den.",
                      path + ": " + std::strerror(errno));
  }
}

void MakeFolder(const std::string& path) {
  if (!platform::os::MakeDirectories(path, 0700))
    throw BackupError("Mappen " + path + " kan ikke lages.", path);
}

std::string ReadBackupFile(const std::string& file) {
  std::string sealed;
  if (const int error = platform::os::ReadWholeFile(file, sealed); error != 0) {
    throw BackupError("Sikkerhetskopien " + file + " kan ikke leses. Sjekk navnet på filen.",
                      file + ": " + std::strerror(error));
  }
  return sealed;
}

// The restored host's audit trail, when it has one, checked whole under the restored secret.
void CheckAuditTrail(const HostConfig& config, RestoreReport& report) {
  try {
    auto db = OpenHostDatabase(config, /*read_only=*/true);
    if (db->Columns(TableName{"koradmin", "audit"}).empty()) return;
    const platform::crypto::ScopedInstallationSecret secret(
        platform::crypto::InstallationSecretPath(config.prefix));
    if (const auto fault = VerifyAuditTrail(*db, AuditKey(secret.Bytes()))) {
      report.warnings.push_back("Revisjonssporet stemmer ikke fra rad " +
                                std::to_string(fault->row) + ": " + fault->why +
                                ". Det var slik i sikkerhetskopien; meld fra til den som "
                                "har ansvar for verten.");
    } else {
      report.notes.push_back("revisjonssporet er kontrollert og stemmer");
    }
  } catch (const platform::ComError& e) {
    report.warnings.push_back("Revisjonssporet kunne ikke kontrolleres: " + e.Description());
  }
}

}  // namespace

BackupReport BackUpHost(const HostConfig& config, const std::string& out_file,
                        std::string_view passphrase) {
  if (!HostExists(config.prefix)) {
    throw BackupError("Det finnes ingen vert i " + config.prefix + ". Sjekk --prefix.",
                      "no host in " + config.prefix);
  }
  if (passphrase.empty())
    throw BackupError("Passordfrasen er tom. Velg en passordfrase for sikkerhetskopien.");
  const fs::path prefix = config.prefix;
  BackupReport report;
  report.engine = config.db.empty() ? kSqlite : kPostgres;
  Entries entries;
  entries.files.push_back(
      {kManifest, "format=1\nengine=" + report.engine + "\nmade=" + UtcNow() + "\n"});
  const std::string secret_path = platform::crypto::InstallationSecretPath(config.prefix);
  if (IsFile(secret_path)) {
    // Read through the secret's own checks: a damaged or exposed secret is refused, not saved.
    try {
      std::string secret = platform::crypto::LoadInstallationSecret(secret_path);
      platform::crypto::Wipe(secret);
    } catch (const platform::ComError& e) {
      throw BackupError("Installasjonshemmeligheten kan ikke leses, så ingen sikkerhetskopi ble "
                        "laget. Se vertens logg.",
                        e.Description());
    }
    entries.files.push_back({kSecret, ReadFile(secret_path)});
  }
  if (IsFile(prefix / kSettings)) entries.files.push_back({kSettings, ReadFile(prefix / kSettings)});
  for (const fs::path& hive : FilesIn(prefix / "registry", std::regex("[^/]+\\.hive")))
    entries.files.push_back({"registry/" + hive.filename().string(), ReadFile(hive)});
  std::error_code ec;
  std::vector<fs::path> users;
  for (fs::directory_iterator it(prefix / "users", ec), end; !ec && it != end; it.increment(ec)) {
    if (IsFile(it->path() / "settings.ini")) users.push_back(it->path());
  }
  std::sort(users.begin(), users.end());
  for (const fs::path& user : users) {
    entries.files.push_back({"users/" + user.filename().string() + "/settings.ini",
                             ReadFile(user / "settings.ini")});
  }
  std::vector<TarEntry> databases;
  if (config.db.empty()) {
    databases = SnapshotSqliteDatabases(config.DbFolder());
  } else {
    std::string password;
    if (!config.db_password.empty()) {
      try {
        password = OpenCompanyDatabasePassword(config.db_password, secret_path);
      } catch (const platform::ComError& e) {
        throw BackupError("Passordet til firmadatabasen kan ikke leses, så ingen sikkerhetskopi "
                          "ble laget. Se vertens logg.",
                          e.Description());
      }
    }
    try {
      databases = SnapshotPostgres(config.db, password);
    } catch (...) {
      platform::crypto::Wipe(password);
      throw;
    }
    platform::crypto::Wipe(password);
  }
  for (TarEntry& e : databases) entries.files.push_back(std::move(e));
  for (const TarEntry& e : entries.files) report.files.push_back(e.path);
  std::string plain = WriteTar(entries.files);
  std::string sealed;
  try {
    sealed = SealArchive(plain, passphrase);
  } catch (...) {
    platform::crypto::Wipe(plain);
    throw;
  }
  platform::crypto::Wipe(plain);
  WriteWhole(out_file, sealed);
  report.bytes = sealed.size();
  return report;
}

void DecryptBackup(const std::string& file, const std::string& out_tar,
                   std::string_view passphrase) {
  std::string plain = OpenArchive(ReadBackupFile(file), passphrase);
  try {
    // Only a whole archive of ours is handed out.
    ReadTar(plain);
    WriteWhole(out_tar, plain);
  } catch (...) {
    platform::crypto::Wipe(plain);
    throw;
  }
  platform::crypto::Wipe(plain);
}

RestoreReport RestoreHost(const std::string& file, std::string_view passphrase,
                          const std::string& new_prefix, const std::string& db) {
  RestoreReport report;
  if (new_prefix.empty())
    throw BackupError("Oppgi mappen verten skal gjenopprettes i, med --prefix.");
  fs::path target = fs::absolute(new_prefix).lexically_normal();
  // "DIR/" names DIR, not a folder inside it.
  if (target.filename().empty() && target.has_parent_path()) target = target.parent_path();
  report.prefix = target.string();
  if (const char* secret_file = std::getenv("FINORA_SECRET_FILE"); secret_file && *secret_file) {
    throw BackupError(
        "FINORA_SECRET_FILE er satt. Fjern den før gjenopprettingen: hemmeligheten legges i den "
        "nye mappen.",
        std::string("FINORA_SECRET_FILE=") + secret_file);
  }

  // Every check before anything is written.
  Entries entries;
  {
    std::string plain = OpenArchive(ReadBackupFile(file), passphrase);
    try {
      entries.files = ReadTar(plain);
    } catch (...) {
      platform::crypto::Wipe(plain);
      throw;
    }
    platform::crypto::Wipe(plain);
  }
  for (const TarEntry& e : entries.files) {
    if (!std::regex_match(e.path, AllowedPath()))
      throw BackupError("Sikkerhetskopien inneholder en ukjent fil. Bruk en kopi laget av "
                        "finora-host backup.",
                        "unexpected entry " + e.path);
  }
  const TarEntry* manifest = entries.Find(kManifest);
  if (!manifest) {
    throw BackupError("Sikkerhetskopien mangler innholdslisten. Bruk en kopi laget av finora-host "
                      "backup.",
                      "no " + std::string(kManifest));
  }
  const auto facts = Settings(manifest->bytes);
  if (facts.count("format") == 0 || facts.at("format") != "1") {
    throw BackupError(
        "Sikkerhetskopien er laget av en annen utgave av finora-host og kan ikke leses her.",
        "format " + (facts.count("format") ? facts.at("format") : std::string("missing")));
  }
  report.engine = facts.count("engine") ? facts.at("engine") : "";
  if (report.engine != kSqlite && report.engine != kPostgres)
    throw BackupError("Sikkerhetskopien er skadet: den sier ikke hvor databasene var.",
                      "engine " + report.engine);
  if (report.engine == kSqlite) {
    for (const char* name : {"db/y.db", "db/a.db", "db/koradmin.db"}) {
      if (!entries.Find(name))
        throw BackupError("Sikkerhetskopien mangler en av vertens databaser. Bruk en annen kopi.",
                          std::string("no ") + name);
    }
    if (!db.empty()) {
      throw BackupError(
          "Denne sikkerhetskopien har databasene som filer i verten, ikke på PostgreSQL. "
          "Gjenopprett uten --db.",
          "--db given for a SQLite backup");
    }
  } else if (!entries.Find("postgresql/tables")) {
    throw BackupError("Sikkerhetskopien mangler firmadatabasen. Bruk en annen kopi.",
                      "no postgresql/tables");
  }
  std::error_code ec;
  if (fs::exists(fs::symlink_status(target, ec)) &&
      (!fs::is_directory(fs::symlink_status(target, ec)) || !fs::is_empty(target, ec))) {
    throw BackupError("Mappen " + target.string() +
                          " er ikke tom. Gjenopprett til en ny eller tom mappe.",
                      target.string() + " exists and is not an empty folder");
  }
  const TarEntry* secret = entries.Find(kSecret);
  const TarEntry* settings_entry = entries.Find(kSettings);
  const std::string settings_text = settings_entry ? settings_entry->bytes : "";
  const auto settings = Settings(settings_text);

  // The company database: its address without the password, and the password apart.
  CompanyDatabaseAddress address;
  ScratchFolder scratch;
  if (report.engine == kPostgres) {
    const std::string given = platform::utf8::Trim(
        db.empty() ? (settings.count("FINORA_DB") ? settings.at("FINORA_DB") : "") : db);
    if (given.empty()) {
      throw BackupError("Oppgi den tomme PostgreSQL-databasen verten skal bruke, med --db.",
                        "no --db and no FINORA_DB in the backup's settings");
    }
    try {
      address = SplitCompanyDatabaseAddress(given);
    } catch (const platform::ComError& e) {
      throw BackupError("Adressen til databasen er ikke gyldig. Sjekk --db.", e.Description());
    }
    if (db.empty() && settings.count("FINORA_DB_PASSWORD") && secret) {
      // The address of the backup's settings, with the password sealed beside it.
      const std::string secret_copy = scratch.Path() + "/" + kSecret;
      WriteWhole(secret_copy, secret->bytes);
      try {
        address.password =
            OpenCompanyDatabasePassword(settings.at("FINORA_DB_PASSWORD"), secret_copy);
      } catch (const platform::ComError& e) {
        throw BackupError("Passordet til firmadatabasen i sikkerhetskopien kan ikke leses. Oppgi "
                          "databasen med --db.",
                          e.Description());
      }
    }
    RequireEmptyPostgres(address.conninfo, address.password);
    report.db = address.conninfo;
  }

  // The host is made beside its place and renamed into it last.
  const fs::path parent = target.parent_path();
  // The first folder above the target that is missing: made here, and removed again when
  // the restore fails.
  fs::path made_folder;
  for (fs::path p = parent; !p.empty() && !fs::exists(p, ec) && p != p.parent_path();
       p = p.parent_path()) {
    made_folder = p;
  }
  if (!platform::os::MakeDirectories(parent.string(), 0755))
    throw BackupError("Mappen " + parent.string() + " kan ikke lages.", parent.string());
  std::string building = (parent / ".finora-restore-XXXXXX").string();
  std::string sealed_password;
  if (!::mkdtemp(building.data()))
    throw BackupError("Det kan ikke lages en mappe i " + parent.string() + ".", building);
  try {
    ::chmod(building.c_str(), 0755);
    if (secret) WriteWhole(building + "/" + kSecret, secret->bytes);
    std::vector<std::pair<std::string, std::string>> chosen{{"FINORA_SECRET_FILE", ""}};
    if (report.engine == kPostgres) {
      if (!address.password.empty())
        sealed_password = SealCompanyDatabasePassword(address.password, building + "/" + kSecret);
      chosen.emplace_back("FINORA_DB", address.conninfo);
      chosen.emplace_back("FINORA_DB_PASSWORD", sealed_password);
    }
    WriteWhole(building + "/" + kSettings, ReplaceSettings(settings_text, chosen));
    for (const TarEntry& e : entries.files) {
      const bool prefix_file = e.path.rfind("registry/", 0) == 0 || e.path.rfind("users/", 0) == 0;
      if (!prefix_file) continue;
      MakeFolder(fs::path(building + "/" + e.path).parent_path().string());
      WriteWhole(building + "/" + e.path, e.bytes);
    }
    const std::string db_folder = building + "/db";
    MakeFolder(db_folder);
    if (report.engine == kSqlite) {
      RestoreSqliteDatabases(entries.files, db_folder);
      report.notes.push_back("databasene er lest hele og kontrollert");
    } else {
      WriteWhole(db_folder + "/" + HostConfig::kSharedDatabaseMark,
                 "The company's databases are on the PostgreSQL server that FINORA_DB in "
                 "finora.conf names.\n");
      RestorePostgres(entries.files, address.conninfo, address.password);
      report.notes.push_back("firmadatabasen er fylt i én transaksjon");
    }
    if (::rename(building.c_str(), target.c_str()) != 0) {
      throw BackupError("Den gjenopprettede verten kan ikke flyttes på plass i " +
                            target.string() + ".",
                        std::string("rename: ") + std::strerror(errno));
    }
  } catch (...) {
    fs::remove_all(building, ec);
    if (!made_folder.empty()) fs::remove_all(made_folder, ec);
    platform::crypto::Wipe(address.password);
    throw;
  }
  platform::crypto::Wipe(address.password);
  const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }

  // The program folder of this machine's build, and the registry's paths into it.
  ::setenv("FINORA_PREFIX", report.prefix.c_str(), 1);
  // The restored host as its settings now name it, whatever this process's environment says.
  HostConfig config;
  config.prefix = report.prefix;
  config.db = report.db;
  config.db_password = sealed_password;
  InstallModuleFiles(config);
  InstallHostAssemblies(config);
  report.notes.push_back("modulens filer er installert");
  CheckAuditTrail(config, report);
  return report;
}

}  // namespace host::backup
