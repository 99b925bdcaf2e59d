// backup and restore: a host in one encrypted file, and back on another machine.
#include "host/src/cli/backup_commands.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "host/src/backup/backup_error.h"
#include "host/src/backup/host_backup.h"
#include "host/src/backup/passphrase.h"
#include "host/src/cli/host_prefix.h"
#include "host/src/cli/options.h"
#include "host/src/components/host_log.h"
#include "host/src/session/host_session.h"
#include "platform/core/com_error.h"
#include "platform/hostapi/user_rights.h"
#include "platform/crypto/aead_cipher.h"

namespace host::cli {

namespace {

// Options of backup. A non-empty decrypt switches the command to writing an existing backup's
// plain tar to out.
struct BackupArgs {
  std::string out;
  std::string decrypt;
  std::string passphrase_file;
};

// Options of restore. db may stay empty, and is passed to CheckRestore and RestoreHost as it is.
struct RestoreArgs {
  std::string file;
  std::string db;
  std::string passphrase_file;
};

// The passphrase for one command, wiped when it ends.
class Passphrase {
 public:
  // The phrase is read at construction, with confirm passed on to ReadPassphrase, and the
  // destructor wipes it. Copying is forbidden, so only this one copy of the text exists to wipe.
  Passphrase(const std::string& file, bool confirm)
      : m_text(backup::ReadPassphrase(file, confirm)) {}
  ~Passphrase() { platform::crypto::Wipe(m_text); }
  Passphrase(const Passphrase&) = delete;
  Passphrase& operator=(const Passphrase&) = delete;
  const std::string& Text() const { return m_text; }

 private:
  std::string m_text;
};

// A refusal: the person's message, and its cause in the host's log (a restore has no host
// to log in yet, so its cause follows the message).
int Refused(const backup::BackupError& e, const std::string& log_prefix, const char* place) {
  // Always returns exit code 1. The message goes to the person first. The detail goes to the
  // host's log when a prefix is given, and to standard error when there is no prefix or the log
  // cannot be written.
  std::cerr << "finora-host: " << e.Description() << "\n";
  if (e.Detail().empty()) return 1;
  if (log_prefix.empty()) {
    std::cerr << "Detaljer: " << e.Detail() << "\n";
    return 1;
  }
  try {
    AppendHostLog(HostLogFile(log_prefix), place, e.Number(), e.Detail());
  } catch (const std::exception&) {
    std::cerr << "Detaljer: " << e.Detail() << "\n";
  }
  return 1;
}

// A backup holds everything, the installation secret and every sealed password too: it is
// an administrator's. On SQLite the owner of the prefix's files can copy them anyway, so
// there the check guides the honest user; on PostgreSQL a personal login without the
// administrator's grants cannot read the secret columns either.
void RequireBackupRight(const HostConfig& config) {
  RequireHost(config);
  // Opening the session identifies the user. An id of zero or less means no known user and gets
  // the session's refusal text; a known user without the admin role is told their role, or "ingen"
  // when it is empty.
  const auto session = Session::Open(config);
  const Session::User& user = session->user();
  if (user.id <= 0) {
    throw platform::ComError(platform::kErrInvalidProcedureCall,
                             "Bare en administrator kan ta sikkerhetskopi av verten. " +
                                 session->user_refusal());
  }
  if (user.role != platform::hostapi::role::kAdmin) {
    throw platform::ComError(
        platform::kErrInvalidProcedureCall,
        "Bare en administrator kan ta sikkerhetskopi av verten, for den holder "
        "installasjonsnøkkelen og alle lagrede passord; du har rollen «" +
            (user.role.empty() ? std::string("ingen") : user.role) + "».");
  }
}

int Backup(const Options& options, const BackupArgs& args) {
  if (args.out.empty()) {
    std::cerr << "finora-host: Oppgi filen sikkerhetskopien skal skrives til, med --out.\n";
    return 1;
  }
  // Decrypting reads a file that already exists, so it skips the host, the session and the rights
  // check and needs only the passphrase.
  if (!args.decrypt.empty()) {
    try {
      const Passphrase passphrase(args.passphrase_file, false);
      backup::DecryptBackup(args.decrypt, args.out, passphrase.Text());
    } catch (const backup::BackupError& e) {
      return Refused(e, "", "backup --decrypt");
    }
    std::cout << "Arkivet i " << args.decrypt << " er skrevet ukryptert til " << args.out
              << " (tar, 0600). Det holder installasjonshemmeligheten: slett det når du er "
                 "ferdig.\n";
    return 0;
  }
  const HostConfig config = ConfigOf(options);
  // Called outside the try: its ComError is no BackupError, so it reaches Guarded instead of
  // Refused.
  RequireBackupRight(config);
  try {
    // What can be refused is refused before anyone types a passphrase.
    backup::CheckBackup(config, args.out);
    // Only here is confirm true; decrypt and restore read the phrase with false.
    const Passphrase passphrase(args.passphrase_file, true);
    const backup::BackupReport report = backup::BackUpHost(config, args.out, passphrase.Text());
    std::cout << "Sikkerhetskopi av " << config.prefix << " skrevet til " << args.out << " ("
              << report.bytes << " byte, databasene på "
              << (report.engine == "sqlite" ? "SQLite" : "PostgreSQL") << "):\n";
    for (const std::string& file : report.files) std::cout << "  " << file << "\n";
    std::cout << "Ta vare på passordfrasen: uten den kan kopien ikke åpnes.\n";
  } catch (const backup::BackupError& e) {
    // The failure's detail goes into this host's log.
    return Refused(e, config.prefix, "backup");
  }
  return 0;
}

int Restore(const Options& options, const RestoreArgs& args) {
  try {
    // Checked before the passphrase is asked for, as in backup.
    backup::CheckRestore(args.file, options.prefix, args.db);
    const Passphrase passphrase(args.passphrase_file, false);
    const backup::RestoreReport report =
        backup::RestoreHost(args.file, passphrase.Text(), options.prefix, args.db);
    std::cout << "Verten er gjenopprettet i " << report.prefix;
    if (!report.db.empty()) std::cout << ", med firmadatabasen i " << report.db;
    std::cout << ".\n";
    for (const std::string& note : report.notes) std::cout << "  " << note << "\n";
    for (const std::string& warning : report.warnings) std::cerr << "ADVARSEL: " << warning << "\n";
    // A restore that ends with warnings still prints its notes but exits with 1.
    if (!report.warnings.empty()) return 1;
  } catch (const backup::BackupError& e) {
    // No prefix is passed, so the detail is printed instead of logged.
    return Refused(e, "", "restore");
  }
  return 0;
}

}  // namespace

void AddBackupCommands(CLI::App& app, Options& options) {
  // Held by shared pointers so the parsed values live as long as the callbacks that read them.
  auto backup_args = std::make_shared<BackupArgs>();
  auto* backup = app.add_subcommand(
      "backup",
      "Write one encrypted file with everything the host needs to come back: the installation "
      "secret, finora.conf, the registry, the users' settings and the databases (taken while in "
      "use). With --decrypt, give back the plain tar of such a file");
  backup->add_option("--out", backup_args->out, "The file to write (mode 0600)")->required();
  backup->add_option("--decrypt", backup_args->decrypt,
                     "A backup file to decrypt into the plain tar that --out names");
  backup->add_option("--passphrase-file", backup_args->passphrase_file,
                     "A file whose first line is the passphrase (default: asked at the terminal)");
  backup->callback([&options, backup_args] {
    Guarded(options, [&] { return Backup(options, *backup_args); });
  });

  auto restore_args = std::make_shared<RestoreArgs>();
  auto* restore = app.add_subcommand(
      "restore",
      "Bring a host back from a backup file into --prefix NEWDIR (new or empty); a PostgreSQL "
      "host into an empty database");
  restore->add_option("FILE", restore_args->file, "The backup file")->required();
  restore->add_option("--db", restore_args->db,
                      "The empty PostgreSQL database for the company's data (a postgresql:// URL "
                      "or libpq key=value text; default: the address in the backup)");
  restore->add_option("--passphrase-file", restore_args->passphrase_file,
                      "A file whose first line is the passphrase (default: asked at the terminal)");
  restore->callback([&options, restore_args] {
    Guarded(options, [&] { return Restore(options, *restore_args); });
  });
}

}  // namespace host::cli
