#pragma once
#include <optional>
#include <string>

#include "host/src/session/database.h"

namespace host {

// The installation secret as the company database knows it. The database keeps a check
// value of the secret its values are sealed under (never the secret), so that a workstation
// with another secret is told at once, and a secret is never made anew over sealed values.

// Makes the table of the check value where it is missing.
void CreateSecretCheckTable(Database& db);

// The check value the database keeps; nothing when it keeps none (or has no such table).
std::optional<std::string> StoredSecretCheck(Database& db);

// Stores the check value when the database keeps none; one statement, so it may run inside
// the caller's transaction. Returns the check value in place afterwards (another
// workstation's, when it was first).
std::string KeepSecretCheck(Database& db, const std::string& check);

// Whether the database may hold values sealed under a secret: it keeps a check value, or a
// column that holds sealed passwords holds one (a database from before check values).
bool HoldsSealedValues(Database& db);

// The secret of the file at secret_path for the values of this database, wiped by the
// caller. The file is checked against the database's check value. A missing file is made
// only when may_make is set and neither the database nor the prefix (prefix_holds_sealed:
// its settings hold a sealed value) holds a sealed value; with may_make the check value is
// stored when the database keeps none. Raises ComError with one message in Norwegian that
// names the file and says what to do.
std::string SecretForDatabase(Database& db, const std::string& secret_path, bool may_make,
                              bool prefix_holds_sealed);

// What is wrong with the installation's secret for this database, as the one message a
// person sees (Norwegian, says what to do); the technical detail in detail. Nothing when
// the secret fits, or is missing where nothing is sealed yet (it is made on first need).
std::optional<std::string> SecretProblem(Database& db, const std::string& secret_path,
                                         bool prefix_holds_sealed, std::string* detail = nullptr);

}  // namespace host
