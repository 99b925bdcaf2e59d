#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/src/config/host_config.h"

// A host's backup: one file that brings a host back on a fresh machine. The plain archive
// is a ustar tar:
//
//   finora-backup.txt        format=1, engine=sqlite|postgresql, made=<UTC time>
//   installation.key         the installation's secret (when the host has one)
//   finora.conf              the prefix's settings
//   registry/<name>.hive     the registry hives
//   users/<user>/settings.ini  the per-user settings
//   db/y.db, db/a.db, db/koradmin.db   SQLite: the databases, copied while in use
//   postgresql/tables, postgresql/<n>.rows   PostgreSQL: the schemas y, a and koradmin
//
// sealed whole by archive_cipher.h under a passphrase.
namespace host::backup {

struct BackupReport {
  std::string engine;               // "sqlite" or "postgresql"
  std::vector<std::string> files;   // the archive's files, in order
  size_t bytes = 0;                 // the backup file's size
};

// What a backup checks before it asks for a passphrase: the host is there, out_file is a
// place a file may be written (never a folder or a device), and the installation secret is
// there wherever the databases hold values sealed under it. Raises BackupError.
void CheckBackup(const HostConfig& config, const std::string& out_file);

// Writes the backup of the host of config to out_file, whole (a new file beside it renamed
// into place) and 0600. Raises BackupError (Norwegian description, technical Detail()).
BackupReport BackUpHost(const HostConfig& config, const std::string& out_file,
                        std::string_view passphrase);

// The plain tar of a backup file, written whole and 0600 to out_tar.
void DecryptBackup(const std::string& file, const std::string& out_tar,
                   std::string_view passphrase);

struct RestoreReport {
  std::string engine;
  std::string prefix;   // the restored host's prefix, absolute
  std::string db;       // the company database's address without its password ("" for SQLite)
  std::vector<std::string> notes;     // what the restore did and checked (Norwegian)
  std::vector<std::string> warnings;  // what the person must know (Norwegian)
};

// What a restore checks before it asks for a passphrase: the file is a backup, whole, with
// a backup's settings; new_prefix is new or empty; a db given is empty, or filled by an
// earlier run of this backup that was stopped. Raises BackupError.
void CheckRestore(const std::string& file, const std::string& new_prefix, const std::string& db);

// Brings the host of a backup file back in new_prefix, which must not exist or be empty.
// A PostgreSQL backup goes into db (a postgresql:// URL or key=value text; "" takes the
// address the backup's settings name), which must be empty. Every check (the passphrase,
// the file whole, the prefix and the database empty) comes before anything is written;
// the prefix is made beside its place, whole (the module installed, the trail checked),
// and renamed into it last. A restore stopped anywhere leaves no prefix, and a run of the
// same backup then removes what the stopped run left and finishes it, also into the
// database that run filled (it left a mark there). Raises BackupError.
RestoreReport RestoreHost(const std::string& file, std::string_view passphrase,
                          const std::string& new_prefix, const std::string& db);

// For tests: called with the name of each step a restore has finished ("checked", "files",
// "databases", "installed", "renamed"), so that a test can stop the process there.
void SetRestoreStepHook(std::function<void(std::string_view)> hook);

}  // namespace host::backup
