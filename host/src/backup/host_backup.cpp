/*
 * Backs up a host's prefix into one sealed archive and restores it into a new folder. BackUpHost
 * collects the manifest, installation secret, site settings, trail position, registry hives,
 * users' settings and database snapshots as tar entries, writes them with WriteTar and seals them
 * with SealArchive. RestoreHost opens the archive and checks it and every entry before writing
 * anything. Under a lock on the parent folder it builds the host in a staging folder, fills the
 * databases, installs module files and registry paths, and checks the audit trail; the staging
 * folder is renamed into place last. CheckBackup and CheckRestore run the checks that need no
 * passphrase, and DecryptBackup writes the plain archive out.
 */
#include "host/src/backup/host_backup.h"

#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>

#include "host/src/assemblies/host_assemblies.h"
#include "host/src/backup/archive_cipher.h"
#include "host/src/backup/backup_error.h"
#include "host/src/backup/postgres_snapshot.h"
#include "host/src/backup/sqlite_snapshot.h"
#include "host/src/backup/tar_archive.h"
#include "host/src/components/audit_trail.h"
#include "host/src/session/company_database.h"
#include "host/src/session/sealing_secret.h"
#include "host/src/update/module_install.h"
#include "platform/core/utf8.h"
#include "platform/crypto/aead_cipher.h"
#include "platform/crypto/installation_secret.h"
#include "platform/os/file_system.h"
#include "platform/os/registry.h"
#include "platform/os/site_settings.h"
#include "platform/os/clock.h"

namespace host::backup {

namespace fs = std::filesystem;

namespace {

// Entry names in the archive; kSqlite and kPostgres are also the manifest's engine values.
constexpr const char* kManifest = "finora-backup.txt";
constexpr const char* kSecret = "installation.key";
constexpr const char* kSettings = platform::os::site_settings_file::kName;
constexpr const char* kTrailPosition = "audit.position";
constexpr const char* kSqlite = "sqlite";
constexpr const char* kPostgres = "postgresql";

// The archive's own copy of secrets, wiped when it goes.
struct Entries {
  std::vector<TarEntry> files;
  // Wipes each entry's bytes when the holder goes, including when an exception leaves BackUpHost
  // or RestoreHost.
  ~Entries() {
    for (TarEntry& e : files) platform::crypto::Wipe(e.bytes);
  }
  // A linear search that returns the first entry with that path, or nullptr when there is none.
  const TarEntry* Find(const std::string& path) const {
    for (const TarEntry& e : files) {
      if (e.path == path) return &e;
    }
    return nullptr;
  }
};

// symlink_status means a link to a file does not count as a file; an error gives false.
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

// The time the manifest records, in UTC and ISO 8601 form.
std::string UtcNow() { return platform::os::UtcNowText("%Y-%m-%dT%H:%M:%SZ"); }

// An entry a backup writes, by its whole name: the fixed names exactly, and the hives,
// users' settings and PostgreSQL row files by their whole pattern (one folder level, a
// name without "/"), never a name that only holds an allowed one.
bool IsAllowedEntry(const std::string& path) {
  static const std::set<std::string> kFixed{"finora-backup.txt", "installation.key",
                                            "finora.conf",       "db/y.db",
                                            "db/a.db",           "db/koradmin.db",
                                            "postgresql/tables", "audit.position"};
  // Exact names are checked first; everything else must match a pattern as a whole string.
  if (kFixed.count(path) != 0) return true;
  // regex_match needs the full path to match: "postgresql/12.rows" is accepted, but
  // "registry/a/b.hive" is not, because [^/]+ excludes a slash, and "postgresql/x.rows" is not,
  // because it wants digits.
  static const std::regex kPatterned(
      "registry/[^/]+\\.hive|users/[^/]+/settings\\.ini|postgresql/[0-9]+\\.rows");
  return std::regex_match(path, kPatterned);
}

void WriteWhole(const std::string& path, std::string_view bytes) {
  // Owner-only permissions for every file written, because these can be secrets.
  if (!platform::os::ReplaceFileAtomically(path, bytes, 0600)) {
    throw BackupError("Filen " + path + " kan ikke skrives. Sjekk at mappen finnes og at du kan skrive i den.",
                      path + ": " + std::strerror(errno));
  }
}

void MakeFolder(const std::string& path) {
  if (!platform::os::MakeDirectories(path, 0700))
    throw BackupError("Mappen " + path + " kan ikke lages.", path);
}

// A file the person names as the place to write: a file or a link there is replaced, but
// never a folder or a device (as root, --out /dev/null would replace the system's).
void RequireFileTarget(const std::string& path) {
  // lstat judges a link itself, not what it points at; a path that does not yet exist passes this
  // first check.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    throw BackupError(path + " er ikke en vanlig fil, men en mappe eller en enhet. Velg et "
                             "filnavn for --out.",
                      path + ": mode " + std::to_string(st.st_mode & S_IFMT));
  }
  // absolute resolves a relative name against the working folder, so the folder checked for
  // writing is the one the file will land in.
  const std::string folder = fs::path(fs::absolute(path)).parent_path().string();
  if (::access(folder.c_str(), W_OK) != 0) {
    throw BackupError("Mappen " + folder + " finnes ikke eller kan ikke skrives i. Velg en "
                      "annen mappe for --out.",
                      folder + ": " + std::strerror(errno));
  }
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
    // Opened read-only from config.prefix, which during a restore is the staging folder.
    auto db = OpenHostDatabase(config, /*read_only=*/true);
    // A database without the koradmin audit table gives no columns; the check is then skipped, and
    // neither a note nor a warning is added.
    if (db->Columns(TableName{"koradmin", "audit"}).empty()) return;
    const platform::crypto::ScopedInstallationSecret secret(
        platform::crypto::InstallationSecretPath(config.prefix));
    if (const auto fault = VerifyAuditTrail(*db, AuditKey(secret.Bytes()))) {
      report.warnings.push_back("Historikken stemmer ikke fra rad " +
                                std::to_string(fault->row) + ": " + fault->why +
                                ". Det var slik i sikkerhetskopien; meld fra til den som "
                                "har ansvar for verten.");
    } else {
      report.notes.push_back("historikken er kontrollert og stemmer");
    }
  } catch (const platform::ComError& e) {
    // A failed check becomes a warning in the report rather than a refusal of the restore.
    report.warnings.push_back("Historikken kunne ikke kontrolleres: " + e.Description());
  }
}

}  // namespace

void CheckBackup(const HostConfig& config, const std::string& out_file) {
  // Checks made before any file is read, so a wrong prefix or --out fails at once.
  if (!HostExists(config.prefix)) {
    throw BackupError("Det finnes ingen vert i " + config.prefix + ". Sjekk --prefix.",
                      "no host in " + config.prefix);
  }
  RequireFileTarget(out_file);
  const std::string secret_path = platform::crypto::InstallationSecretPath(config.prefix);
  // With the secret present, nothing sealed can be left unreadable, so no further check is needed.
  if (IsFile(secret_path)) return;
  // Without the secret a restored host could open no sealed value and check no trail.
  bool sealed = !config.db_password.empty();
  if (!sealed) {
    try {
      auto db = OpenHostDatabase(config, /*read_only=*/true);
      sealed = HoldsSealedValues(*db);
    } catch (const platform::ComError&) {
      // A database that cannot be read is told by the backup itself.
    }
  }
  if (sealed) {
    throw BackupError(
        "Installasjonsnøkkelen " + secret_path +
            " mangler, men databasene har verdier som er kryptert med den, så ingen "
            "sikkerhetskopi ble laget: uten den kan en gjenopprettet vert verken lese passordene "
            "eller kontrollere historikken. Legg filen tilbake fra en tidligere "
            "sikkerhetskopi (finora-host backup --decrypt KOPI --out arkiv.tar, og hent "
            "installation.key fra arkivet), eller fra arbeidsstasjonen som har den.",
        secret_path + " is missing over sealed values");
  }
}

BackupReport BackUpHost(const HostConfig& config, const std::string& out_file,
                        std::string_view passphrase) {
  // The same checks as the dry run, so both refuse the same cases.
  CheckBackup(config, out_file);
  if (passphrase.empty())
    throw BackupError("Passordfrasen er tom. Velg en passordfrase for sikkerhetskopien.");
  const fs::path prefix = config.prefix;
  BackupReport report;
  // An empty config.db means SQLite files in the prefix; otherwise the host uses PostgreSQL.
  report.engine = config.db.empty() ? kSqlite : kPostgres;
  Entries entries;
  // The manifest comes first; RestoreHost requires its format=1 and engine lines.
  entries.files.push_back(
      {kManifest, "format=1\nengine=" + report.engine + "\nmade=" + UtcNow() + "\n"});
  const std::string secret_path = platform::crypto::InstallationSecretPath(config.prefix);
  if (IsFile(secret_path)) {
    // Read through the secret's own checks: a damaged or exposed secret is refused, not saved.
    try {
      // Loaded only to pass its checks and wiped at once; the archive takes the file's raw bytes.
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
  // How far the trail had come, read before the databases so that it is never ahead of
  // them: a restored host then knows a trail cut or rolled back since.
  if (const auto position = ReadTrailPosition(config.prefix))
    entries.files.push_back({kTrailPosition, PositionFileText(*position)});
  for (const fs::path& hive : FilesIn(prefix / "registry", std::regex("[^/]+\\.hive")))
    entries.files.push_back({"registry/" + hive.filename().string(), ReadFile(hive)});
  std::error_code ec;
  std::vector<fs::path> users;
  // Each folder under users that holds settings.ini; a missing users folder adds none.
  for (fs::directory_iterator it(prefix / "users", ec), end; !ec && it != end; it.increment(ec)) {
    if (IsFile(it->path() / "settings.ini")) users.push_back(it->path());
  }
  // Sorted so the archive's order does not depend on the directory's order.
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
    // An empty stored password means SnapshotPostgres gets an empty one. The opened password is
    // wiped whether or not the snapshot succeeds.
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
  // Moved into entries, so its destructor also wipes the database bytes.
  for (TarEntry& e : databases) entries.files.push_back(std::move(e));
  for (const TarEntry& e : entries.files) report.files.push_back(e.path);
  // The tar and the sealed bytes exist only in memory; the plain tar is wiped whether or not
  // sealing succeeds.
  std::string plain = WriteTar(entries.files);
  std::string sealed;
  try {
    sealed = SealArchive(plain, passphrase);
  } catch (...) {
    platform::crypto::Wipe(plain);
    throw;
  }
  platform::crypto::Wipe(plain);
  // Written only after sealing has succeeded, by atomic replacement, so a failure leaves any
  // earlier file at out_file as it was.
  WriteWhole(out_file, sealed);
  report.bytes = sealed.size();
  return report;
}

void DecryptBackup(const std::string& file, const std::string& out_tar,
                   std::string_view passphrase) {
  // The target is checked before the costly key derivation in OpenArchive.
  RequireFileTarget(out_tar);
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

namespace {

// The target named by --prefix, absolute: "DIR/" names DIR, not a folder inside it.
fs::path TargetOf(const std::string& new_prefix) {
  // An empty prefix would resolve to the working folder, so it is refused instead.
  if (new_prefix.empty())
    throw BackupError("Oppgi mappen verten skal gjenopprettes i, med --prefix.");
  // For "/srv/host/", normalising keeps the trailing separator, so filename is empty and the
  // parent "/srv/host" is taken.
  fs::path target = fs::absolute(new_prefix).lexically_normal();
  if (target.filename().empty() && target.has_parent_path()) target = target.parent_path();
  return target;
}

// A missing target passes. An existing file, link or folder with contents is refused; a link to an
// empty folder is refused too, because symlink_status does not follow it.
void RequireEmptyTarget(const fs::path& target) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(target, ec)) &&
      (!fs::is_directory(fs::symlink_status(target, ec)) || !fs::is_empty(target, ec))) {
    throw BackupError("Mappen " + target.string() +
                          " er ikke tom. Gjenopprett til en ny eller tom mappe.",
                      target.string() + " exists and is not an empty folder");
  }
}

// The company database for a restore is empty, or was filled by an earlier run of this
// very backup that was stopped before it was done; true for the latter.
bool FilledBefore(const CompanyDatabaseAddress& address, const std::string& identity) {
  // A database marked with this backup's identity is taken as a stopped run to finish; any other
  // database must pass RequireEmptyPostgres.
  if (PostgresRestoreMark(address.conninfo, address.password) == identity) return true;
  RequireEmptyPostgres(address.conninfo, address.password);
  return false;
}

// Staging folders are this prefix plus mkdtemp's six random characters; RemoveStoppedRuns
// recognises them by it.
constexpr const char* kStagingPrefix = ".finora-restore-";

// One restore at a time into a folder: the lock is the folder's own, held while the run
// lives and let go by the system when it ends however it ends, so that staging folders
// found beside the target under it are left by runs that were stopped.
class FolderLock {
 public:
  // LOCK_NB makes a second run fail at once instead of waiting. errno is saved before close can
  // change it.
  explicit FolderLock(const fs::path& folder)
      : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (m_fd < 0 || ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      if (m_fd >= 0) ::close(m_fd);
      throw BackupError("En annen gjenoppretting til " + folder.string() +
                            " pågår. Vent til den er ferdig, og prøv igjen.",
                        folder.string() + ": " + std::strerror(error));
    }
  }
  // Closing the descriptor releases the lock.
  ~FolderLock() { ::close(m_fd); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int m_fd;
};

// Called only while the lock is held, so no live run owns what it removes. Links are skipped and
// removal errors are ignored.
void RemoveStoppedRuns(const fs::path& parent) {
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kStagingPrefix, 0) == 0 && it->is_directory(ec) && !it->is_symlink(ec)) {
      std::error_code removed;
      fs::remove_all(it->path(), removed);
    }
  }
}

// The test's stand-in for a kill: called at each step of a restore.
std::function<void(std::string_view)>& StepHook() {
  // Empty unless a test sets one, so Step then does nothing.
  static std::function<void(std::string_view)> hook;
  return hook;
}

void Step(std::string_view step) {
  if (StepHook()) StepHook()(step);
}

// The registry's path to the program folder, as it will be once the host is in place.
void PointRegistryAt(const HostConfig& final_config) {
  namespace os = platform::os;
  os::HKEY key = 0;
  int32_t rc = os::RegCreateKeyA(os::HKEY_LOCAL_MACHINE, kBitmapsKey, &key);
  if (rc == os::ERROR_SUCCESS) {
    std::string data = BitmapPath(final_config);
    data.push_back('\0');
    rc = os::RegSetValueExA(key, kBitmapValue, 0, os::REG_SZ,
                            reinterpret_cast<const uint8_t*>(data.data()),
                            static_cast<uint32_t>(data.size()));
    os::RegCloseKey(key);
  }
  if (rc != os::ERROR_SUCCESS) {
    throw BackupError("Registeret i den gjenopprettede verten kan ikke skrives.",
                      std::string("HKEY_LOCAL_MACHINE\\") + kBitmapsKey + ": error " +
                          std::to_string(rc));
  }
}

// FINORA_PREFIX for a scope: the registry is reached through it.
class PrefixScope {
 public:
  explicit PrefixScope(const std::string& prefix) {
    // The old value is copied, because setenv may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("FINORA_PREFIX")) m_old = old;
    ::setenv("FINORA_PREFIX", prefix.c_str(), 1);
  }
  // Restores the earlier value, or removes the variable when there was none before.
  ~PrefixScope() {
    if (m_old) {
      ::setenv("FINORA_PREFIX", m_old->c_str(), 1);
    } else {
      ::unsetenv("FINORA_PREFIX");
    }
  }
  PrefixScope(const PrefixScope&) = delete;
  PrefixScope& operator=(const PrefixScope&) = delete;

 private:
  std::optional<std::string> m_old;
};

}  // namespace

void SetRestoreStepHook(std::function<void(std::string_view)> hook) {
  StepHook() = std::move(hook);
}

// The restore's checks that need no passphrase, in order: target, readable file, header, empty
// target, then the database address and whether the database is empty or filled by this backup.
void CheckRestore(const std::string& file, const std::string& new_prefix, const std::string& db) {
  const fs::path target = TargetOf(new_prefix);
  const std::string sealed = ReadBackupFile(file);
  CheckArchiveHeader(sealed);
  RequireEmptyTarget(target);
  if (!db.empty()) {
    CompanyDatabaseAddress address;
    try {
      address = SplitCompanyDatabaseAddress(platform::utf8::Trim(db));
    } catch (const platform::ComError& e) {
      throw BackupError("Adressen til databasen er ikke gyldig. Sjekk --db.", e.Description());
    }
    // Any refusal still wipes the password taken from the address.
    try {
      (void)FilledBefore(address, ArchiveIdentity(sealed));
    } catch (...) {
      platform::crypto::Wipe(address.password);
      throw;
    }
    platform::crypto::Wipe(address.password);
  }
}

RestoreReport RestoreHost(const std::string& file, std::string_view passphrase,
                          const std::string& new_prefix, const std::string& db) {
  RestoreReport report;
  const fs::path target = TargetOf(new_prefix);
  report.prefix = target.string();
  // Refused so that the restored host uses the secret placed in its own folder.
  if (const char* secret_file = std::getenv("FINORA_SECRET_FILE"); secret_file && *secret_file) {
    throw BackupError(
        "FINORA_SECRET_FILE er satt. Fjern den før gjenopprettingen: hemmeligheten legges i den "
        "nye mappen.",
        std::string("FINORA_SECRET_FILE=") + secret_file);
  }

  // Every check before anything is written.
  Entries entries;
  std::string identity;
  {
    // sealed is scoped so its bytes are freed once the archive is opened; the identity comes from
    // its header.
    const std::string sealed = ReadBackupFile(file);
    identity = ArchiveIdentity(sealed);
    std::string plain = OpenArchive(sealed, passphrase);
    try {
      entries.files = ReadTar(plain);
    } catch (...) {
      platform::crypto::Wipe(plain);
      throw;
    }
    platform::crypto::Wipe(plain);
  }
  // Every entry is checked before anything is written, so an unknown name stops the restore with
  // nothing made.
  for (const TarEntry& e : entries.files) {
    if (!IsAllowedEntry(e.path))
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
  // The manifest is read with the site settings parser, so it is NAME=value lines as well.
  const auto facts = platform::os::site_settings_file::Parse(manifest->bytes);  // NAME=value lines too
  if (facts.count("format") == 0 || facts.at("format") != "1") {
    throw BackupError(
        "Sikkerhetskopien er laget av en annen utgave av finora-host og kan ikke leses her.",
        "format " + (facts.count("format") ? facts.at("format") : std::string("missing")));
  }
  report.engine = facts.count("engine") ? facts.at("engine") : "";
  if (report.engine != kSqlite && report.engine != kPostgres)
    throw BackupError("Sikkerhetskopien er skadet: den sier ikke hvor databasene var.",
                      "engine " + report.engine);
  // A SQLite backup needs all three database files, and --db makes no sense for it.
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
  // Checked again now that the archive is known good; it is checked a third time under the lock.
  RequireEmptyTarget(target);
  const TarEntry* secret = entries.Find(kSecret);
  const TarEntry* settings_entry = entries.Find(kSettings);
  // A backup without site settings gives empty text, so the new settings are built from nothing.
  const std::string settings_text = settings_entry ? settings_entry->bytes : "";
  const auto settings = platform::os::site_settings_file::Parse(settings_text);

  // The host is made beside its place, in a staging folder, and renamed into it last, when
  // it is whole: its module installed and its trail checked.
  const fs::path parent = target.parent_path();
  std::error_code ec;
  // The first folder above the target that is missing: made here, and removed again when
  // the restore fails.
  fs::path made_folder;
  // Finds the topmost missing folder above the target. For target /a/b/c with /a present and /a/b
  // missing, made_folder is /a/b; the loop stops at the root, where a path is its own parent.
  for (fs::path p = parent; !p.empty() && !fs::exists(p, ec) && p != p.parent_path();
       p = p.parent_path()) {
    made_folder = p;
  }
  if (!platform::os::MakeDirectories(parent.string(), 0755))
    throw BackupError("Mappen " + parent.string() + " kan ikke lages.", parent.string());
  CompanyDatabaseAddress address;
  // mkdtemp's template; the XXXXXX is replaced in place within this string's buffer.
  std::string building = (parent / (std::string(kStagingPrefix) + "XXXXXX")).string();
  std::string sealed_password;
  bool filled_before = false;
  try {
    // The lock is on the parent and is held until the try block ends, however it ends.
    const FolderLock lock(parent);
    RemoveStoppedRuns(parent);
    // Checked once more under the lock, because another run may have put a host there in the
    // meantime.
    RequireEmptyTarget(target);
    // On failure building is cleared, so the catch does not try to remove the template's path.
    if (!::mkdtemp(building.data())) {
      building.clear();
      throw BackupError("Det kan ikke lages en mappe i " + parent.string() + ".",
                        parent.string() + ": " + std::strerror(errno));
    }
    ::chmod(building.c_str(), 0755);
    // The secret is written first, because the company database password is opened and resealed
    // against the staged installation.key below.
    if (secret) WriteWhole(building + "/" + kSecret, secret->bytes);
    if (const TarEntry* position = entries.Find(kTrailPosition)) {
      // The position is parsed before it is written, so a damaged one stops the restore.
      if (!ParsePositionFile(position->bytes))
        throw BackupError("Sikkerhetskopien er skadet (historikkens posisjon kan ikke leses).",
                          std::string(kTrailPosition) + " is no trail position");
      WriteWhole(building + "/" + kTrailPosition, position->bytes);
    }

    // The company database: its address without the password, and the password apart.
    if (report.engine == kPostgres) {
      // --db takes precedence over the FINORA_DB in the backup's settings.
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
      // The sealed password from the backup is used only when the address also came from the
      // backup and its secret is there; with --db, the password is whatever
      // SplitCompanyDatabaseAddress found in it.
      if (db.empty() && settings.count("FINORA_DB_PASSWORD") && secret) {
        // The address of the backup's settings, with the password sealed beside it.
        try {
          address.password =
              OpenCompanyDatabasePassword(settings.at("FINORA_DB_PASSWORD"), building + "/" + kSecret);
        } catch (const platform::ComError& e) {
          throw BackupError("Passordet til firmadatabasen i sikkerhetskopien kan ikke leses. "
                            "Oppgi databasen med --db.",
                            e.Description());
        }
      }
      filled_before = FilledBefore(address, identity);
      report.db = address.conninfo;
    }
    // Everything from here on writes; the steps named go to the test hook.
    Step("checked");

    // The new settings empty FINORA_SECRET_FILE, and for PostgreSQL they hold the chosen address
    // and the password sealed under the restored secret, which is empty when there is no password.
    std::vector<std::pair<std::string, std::string>> chosen{{"FINORA_SECRET_FILE", ""}};
    if (report.engine == kPostgres) {
      if (!address.password.empty())
        sealed_password = SealCompanyDatabasePassword(address.password, building + "/" + kSecret);
      chosen.emplace_back("FINORA_DB", address.conninfo);
      chosen.emplace_back("FINORA_DB_PASSWORD", sealed_password);
    }
    WriteWhole(building + "/" + kSettings, platform::os::site_settings_file::Replace(settings_text, chosen));
    for (const TarEntry& e : entries.files) {
      // Only registry and users entries are copied as plain files; database entries go through the
      // restore functions, and the manifest, secret and position are handled above.
      const bool prefix_file = e.path.rfind("registry/", 0) == 0 || e.path.rfind("users/", 0) == 0;
      if (!prefix_file) continue;
      MakeFolder(fs::path(building + "/" + e.path).parent_path().string());
      WriteWhole(building + "/" + e.path, e.bytes);
    }
    Step("files");
    const std::string db_folder = building + "/db";
    MakeFolder(db_folder);
    if (report.engine == kSqlite) {
      RestoreSqliteDatabases(entries.files, db_folder);
      report.notes.push_back("databasene er lest hele og kontrollert");
    } else {
      WriteWhole(db_folder + "/" + HostConfig::kSharedDatabaseMark,
                 "The company's databases are on the PostgreSQL server that FINORA_DB in "
                 "finora.conf names.\n");
      // A database already filled by this backup is not filled again.
      if (filled_before) {
        report.notes.push_back("firmadatabasen var fylt fra denne kopien av en gjenoppretting "
                               "som ble avbrutt; den er fullført nå");
      } else {
        // identity is what FilledBefore compares the database's mark with when a later run of the
        // same backup starts.
        RestorePostgres(entries.files, address.conninfo, address.password, identity);
        report.notes.push_back("firmadatabasen er fylt i én transaksjon");
      }
    }
    Step("databases");

    // The program folder of this machine's build, the registry's paths into it, and the
    // trail checked, all before the host is put in place.
    HostConfig staged;
    // The staged and final configurations differ only in their prefix.
    staged.prefix = building;
    staged.db = report.db;
    staged.db_password = sealed_password;
    HostConfig final_config = staged;
    final_config.prefix = report.prefix;
    {
      // InstallHostAssemblies requires FINORA_PREFIX to name the configured prefix, and this scope
      // provides that.
      const PrefixScope scope(building);
      try {
        InstallModuleFiles(staged);
        InstallHostAssemblies(staged);
      } catch (const platform::ComError& e) {
        throw BackupError("Modulens filer kan ikke installeres i den gjenopprettede verten.",
                          e.Description());
      }
      PointRegistryAt(final_config);
    }
    report.notes.push_back("modulens filer er installert");
    {
      const PrefixScope scope(building);
      CheckAuditTrail(staged, report);
    }
    Step("installed");

    // The staging folder is synced before the rename and the parent after it, so both the contents
    // and the rename reach the disk.
    const int folder = ::open(building.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
    // The rename is a single step: the target is either absent or the whole host.
    if (::rename(building.c_str(), target.c_str()) != 0) {
      throw BackupError("Den gjenopprettede verten kan ikke flyttes på plass i " +
                            target.string() + ".",
                        std::string("rename: ") + std::strerror(errno));
    }
    // Cleared so the catch does not remove the host now in place.
    building.clear();
    const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    Step("renamed");
    // The mark is cleared only after the rename; until then a rerun can recognise the filled
    // database.
    if (report.engine == kPostgres) {
      try {
        ClearPostgresRestoreMark(address.conninfo, address.password);
      } catch (const BackupError& e) {
        // The host is whole and in place; the mark left only names the backup it came from.
        report.warnings.push_back("Merket fra gjenopprettingen kunne ikke tas bort fra "
                                  "firmadatabasen: " + e.Description());
      }
    }
  } catch (...) {
    // ec is reused here; removal failures are not reported, so the original exception is rethrown.
    if (!building.empty()) fs::remove_all(building, ec);
    // A database this run filled stays filled with its mark: a run of the same backup
    // finishes the restore. A folder made for nothing goes.
    if (!made_folder.empty() && !fs::exists(target, ec)) fs::remove_all(made_folder, ec);
    // The password is wiped on failure as well as on success.
    platform::crypto::Wipe(address.password);
    throw;
  }
  platform::crypto::Wipe(address.password);
  ::setenv("FINORA_PREFIX", report.prefix.c_str(), 1);
  return report;
}

}  // namespace host::backup
