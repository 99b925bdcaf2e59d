/*
 * Ties the installation secret file to the company database through a check value kept in
 * koradmin.secretcheck. SecretForDatabase reads the file, or makes it when allowed, derives its
 * check value and compares it with the stored one, first storing it when may_make is set and none
 * is kept. SecretProblem runs the same tests without making or storing anything, and returns the
 * message instead of raising. HoldsSealedValues decides whether a missing file may be made: a
 * stored check value, or any sealed column with a value beginning "fpc", forbids it.
 */
#include "host/src/session/sealing_secret.h"

#include <utility>

#include "platform/core/com_error.h"
#include "platform/core/failure_report.h"
#include "platform/crypto/aead_cipher.h"
#include "platform/crypto/installation_secret.h"
#include "platform/crypto/wiped_text.h"
#include "platform/hostapi/secret_columns.h"

namespace host {

using platform::ComError;

namespace {

// The one table of the check value; its single row always has id 1.
const TableName kCheckTable{"koradmin", "secretcheck"};

bool HasColumn(Database& db, const TableName& table, std::string_view column) {
  for (const ColumnInfo& info : db.FreshColumns(table)) {
    if (info.name == column) return true;
  }
  return false;
}

// A table that does not exist yields no columns, so an empty column list counts as a missing
// table.
bool HasTable(Database& db, const TableName& table) {
  return !db.FreshColumns(table).empty();
}

std::string MissingText(const std::string& path) {
  return "Installasjonsnøkkelen \"" + path +
         "\" mangler, men firmadatabasen har passord som er kryptert med den. Legg filen "
         "tilbake fra sikkerhetskopien eller fra arbeidsstasjonen som har den; en ny nøkkel "
         "kan ikke lese passordene, og lages derfor ikke.";
}

std::string MismatchText(const std::string& path) {
  return "Installasjonsnøkkelen \"" + path +
         "\" er ikke den som passordene i firmadatabasen er kryptert med. Hent "
         "installation.key fra arbeidsstasjonen som lagret dem (finora-host init --secret "
         "FIL), eller legg tilbake riktig fil fra sikkerhetskopien.";
}

std::string UnusableText(const std::string& path) {
  return "Installasjonsnøkkelen \"" + path +
         "\" kan ikke brukes. Filen må tilhøre brukeren som kjører programmet, bare kunne "
         "leses av den (modus 0600) og være hel; se vertens logg.";
}

// The secret of the file, nothing when it is missing; a file that cannot be used is
// reported to the log and raised in Norwegian.
std::optional<std::string> ReadSecret(const std::string& path) {
  // A missing file comes back as nothing, while a file that cannot be used raises; the technical
  // description goes to the log and the caller gets the Norwegian text with the same error number.
  try {
    return platform::crypto::ReadInstallationSecret(path);
  } catch (const ComError& e) {
    platform::ReportFailure("InstallationSecret", e.Description());
    throw ComError(e.Number(), UnusableText(path));
  }
}

}  // namespace

void CreateSecretCheckTable(Database& db) {
  db.Exec(
      "CREATE TABLE IF NOT EXISTS koradmin.secretcheck (id INTEGER PRIMARY KEY, checkvalue TEXT "
      "NOT NULL)");
}

std::optional<std::string> StoredSecretCheck(Database& db) {
  if (!HasTable(db, kCheckTable)) return std::nullopt;
  // Only row 1 is read; a missing row or a null value counts as no check value.
  Database::Statement st(db, "SELECT checkvalue FROM koradmin.secretcheck WHERE id = 1");
  if (!st.Step() || st.IsNull(0)) return std::nullopt;
  return st.Text(0);
}

std::string KeepSecretCheck(Database& db, const std::string& check) {
  // A host made before check values were kept gets the table at its first seal.
  if (!HasTable(db, kCheckTable)) CreateSecretCheckTable(db);
  // When another workstation inserted row 1 first, this insert leaves that row in place, and the
  // re-read returns its value for the caller to compare; value_or covers a re-read that finds
  // nothing.
  Database::Statement insert(
      db, "INSERT INTO koradmin.secretcheck (id, checkvalue) VALUES (1, ?) ON CONFLICT DO NOTHING");
  insert.BindText(1, check);
  insert.Run();
  return StoredSecretCheck(db).value_or(check);
}

bool HoldsSealedValues(Database& db) {
  if (StoredSecretCheck(db)) return true;
  // The sealed passwords tell that a database from before check values holds sealed values.
  for (const platform::hostapi::secret_columns::SecretColumn& sealed : platform::hostapi::secret_columns::kAll) {
    // Columns that are not sealed, or whose table or column this database lacks, are skipped; one
    // matching row in any column is enough.
    if (!sealed.sealed) continue;
    const TableName table{sealed.database, sealed.table};
    if (!HasColumn(db, table, sealed.column)) continue;
    Database::Statement st(db, std::string("SELECT 1 FROM ") + sealed.database + "." +
                                   sealed.table + " WHERE substr(" + sealed.column +
                                   ", 1, 3) = 'fpc' LIMIT 1");
    if (st.Step()) return true;
  }
  return false;
}

std::string SecretForDatabase(Database& db, const std::string& secret_path, bool may_make,
                              bool prefix_holds_sealed) {
  platform::crypto::WipedText secret;
  if (std::optional<std::string> read = ReadSecret(secret_path)) {
    secret.bytes = std::move(*read);
  } else {
    // Even with may_make, a prefix or database holding sealed values makes a missing file an
    // error, since a new secret could not open them.
    if (!may_make || prefix_holds_sealed || HoldsSealedValues(db)) {
      platform::ReportFailure("InstallationSecret",
                              "\"" + secret_path + "\" is missing over sealed values");
      throw ComError(platform::kErrFileNotFound, MissingText(secret_path));
    }
    secret.bytes = platform::crypto::MakeInstallationSecret(secret_path);
  }
  const std::string check = platform::crypto::InstallationSecretCheck(secret.bytes);
  const std::optional<std::string> stored = StoredSecretCheck(db);
  // With a stored value, that value is compared. With none and may_make, the value now in place is
  // compared, which may be another workstation's. With none and no may_make, the check is compared
  // with itself and passes.
  const std::string in_place = stored ? *stored : may_make ? KeepSecretCheck(db, check) : check;
  if (in_place != check) {
    platform::ReportFailure("InstallationSecret", "\"" + secret_path +
                                                      "\" does not match the check value "
                                                      "of the company database");
    throw ComError(platform::kErrInvalidData, MismatchText(secret_path));
  }
  // Moves the bytes out and leaves secret.bytes empty; the returned string is the caller's to
  // wipe.
  return std::exchange(secret.bytes, std::string());
}

std::optional<std::string> SecretProblem(Database& db, const std::string& secret_path,
                                         bool prefix_holds_sealed, std::string* detail) {
  // Puts the technical text into detail only when the caller passed one.
  auto said = [&](std::string message, std::string technical) -> std::optional<std::string> {
    if (detail) *detail = std::move(technical);
    return message;
  };
  platform::crypto::WipedText secret;
  // Unlike SecretForDatabase, this never makes the file or stores a check value; a missing file
  // where nothing is sealed is no problem.
  try {
    std::optional<std::string> read = platform::crypto::ReadInstallationSecret(secret_path);
    if (!read) {
      if (prefix_holds_sealed || HoldsSealedValues(db))
        return said(MissingText(secret_path), "\"" + secret_path + "\" is missing over sealed values");
      return std::nullopt;
    }
    secret.bytes = std::move(*read);
  } catch (const ComError& e) {
    return said(UnusableText(secret_path), e.Description());
  }
  const std::optional<std::string> stored = StoredSecretCheck(db);
  // Without a stored check value there is nothing to mismatch, so any readable file passes.
  if (stored && *stored != platform::crypto::InstallationSecretCheck(secret.bytes)) {
    return said(MismatchText(secret_path),
                "\"" + secret_path + "\" does not match the check value of the company database");
  }
  return std::nullopt;
}

}  // namespace host
