/*
 * Copies the host's SQLite databases, named in kDatabaseNames, into in-memory images for an
 * archive, and writes such images back. SnapshotSqliteDatabases opens two connections through
 * OpenAttached. One holds BEGIN IMMEDIATE so that no save commits, and the other fixes a read
 * snapshot of every database, then copies each one into a memory database with the online backup
 * API and serialises it. RestoreSqliteDatabases writes every file first, then opens them through
 * Database and runs quick_check on each.
 */
#include "host/src/backup/sqlite_snapshot.h"

#include <sqlite3.h>

#include <memory>

#include "host/src/backup/backup_error.h"
#include "host/src/session/database.h"
#include "platform/os/file_system.h"

namespace host::backup {

namespace {

// As the host waits for a lock, so does the copy.
constexpr int kBusyTimeoutMs = 15000;

using Connection = std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)>;

// A null db means no handle could be made at all, so no SQLite message is available.
[[noreturn]] void ReadFailure(sqlite3* db, const std::string& what) {
  throw BackupError(
      "Vertens databaser kan ikke leses, så ingen sikkerhetskopi ble laget. Se vertens logg.",
      what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// The detail of the failure carries the SQL text that failed.
void Run(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    ReadFailure(db, sql);
}

// A connection to the main file with the three databases attached, opened for writing
// only to take locks; nothing is written.
Connection OpenAttached(const std::string& folder) {
  // The handle is wrapped even when opening fails, because a failed open may still return a handle
  // that has to be closed.
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2((folder + "/host.db").c_str(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection db(raw, &sqlite3_close_v2);
  if (rc != SQLITE_OK) ReadFailure(raw, "open " + folder + "/host.db");
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  // Each database is attached under its own name, so name.sqlite_master and the backup's source
  // name address it. Its path is bound as a parameter.
  for (const char* name : kDatabaseNames) {
    sqlite3_stmt* attach = nullptr;
    if (sqlite3_prepare_v2(db.get(), (std::string("ATTACH DATABASE ? AS ") + name).c_str(), -1,
                           &attach, nullptr) != SQLITE_OK) {
      ReadFailure(db.get(), "attach");
    }
    sqlite3_bind_text(attach, 1, (folder + "/" + name + ".db").c_str(), -1, SQLITE_TRANSIENT);
    const int step = sqlite3_step(attach);
    sqlite3_finalize(attach);
    if (step != SQLITE_DONE) ReadFailure(db.get(), std::string("attach ") + name);
  }
  return db;
}

}  // namespace

std::vector<TarEntry> SnapshotSqliteDatabases(const std::string& folder) {
  // One connection holds the write lock of every database, so that no save commits while
  // the other reads all three in one read transaction: the copies hold one moment. (The
  // backup cannot read through a connection that holds a write transaction itself.)
  Connection lock = OpenAttached(folder);
  // The busy time-out lets this wait, up to 15 s, for a save the host is committing.
  Run(lock.get(), "BEGIN IMMEDIATE");
  Connection source = OpenAttached(folder);
  Run(source.get(), "BEGIN");
  // A plain BEGIN starts reading lazily. Touching each schema's sqlite_master here starts the read
  // on every database while the lock holds, which fixes the moment.
  for (const char* name : kDatabaseNames)
    Run(source.get(), std::string("SELECT count(*) FROM ") + name + ".sqlite_master");
  std::vector<TarEntry> out;
  for (const char* name : kDatabaseNames) {
    sqlite3* copy_raw = nullptr;
    sqlite3_open_v2(":memory:", &copy_raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Connection copy(copy_raw, &sqlite3_close_v2);
    if (!copy) ReadFailure(nullptr, "in-memory database");
    sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source.get(), name);
    if (!backup) ReadFailure(copy.get(), std::string("backup of ") + name);
    // -1 copies every page in one step.
    const int step = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE) ReadFailure(copy.get(), std::string("backup of ") + name);
    sqlite3_int64 size = 0;
    // The image belongs to SQLite; it is copied into the string and then freed.
    unsigned char* bytes = sqlite3_serialize(copy.get(), "main", &size, 0);
    if (!bytes) ReadFailure(copy.get(), std::string("serialize ") + name);
    out.push_back({std::string("db/") + name + ".db",
                   std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size))});
    sqlite3_free(bytes);
  }
  // The commit ends the read, and the rollback gives up the write lock, since nothing was written.
  sqlite3_exec(source.get(), "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_exec(lock.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  return out;
}

// The last entry with a matching path is used. Every file is written atomically with mode 0600
// before any of them is checked.
void RestoreSqliteDatabases(const std::vector<TarEntry>& entries, const std::string& folder) {
  for (const char* name : kDatabaseNames) {
    const std::string path = std::string("db/") + name + ".db";
    const TarEntry* found = nullptr;
    for (const TarEntry& e : entries) {
      if (e.path == path) found = &e;
    }
    if (!found)
      throw BackupError("Sikkerhetskopien mangler en av vertens databaser. Bruk en annen kopi.",
                        "no " + path);
    if (!platform::os::ReplaceFileAtomically(folder + "/" + name + ".db", found->bytes, 0600))
      throw BackupError("Databasene kan ikke skrives i den nye mappen.", folder);
  }
  // Each copy read whole before the host takes it.
  std::shared_ptr<Database> db;
  try {
    db = Database::Open(folder);
    for (const char* name : kDatabaseNames) {
      // quick_check answers "ok" as its first row when the file is whole. Any other text, or no
      // row at all (read as ""), is reported with the database's name.
      Database::Statement check(*db, std::string("PRAGMA ") + name + ".quick_check");
      const std::string answer = check.Step() ? check.Text(0) : "";
      if (answer != "ok")
        throw BackupError("En database i sikkerhetskopien er skadet. Bruk en annen kopi.",
                          std::string(name) + ".db: " + answer);
    }
  } catch (const BackupError&) {
    throw;
  } catch (const platform::ComError& e) {
    throw BackupError("En database i sikkerhetskopien er skadet. Bruk en annen kopi.",
                      e.Description());
  }
}

}  // namespace host::backup
