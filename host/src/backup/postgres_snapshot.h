#pragma once
#include <string>
#include <vector>

#include "host/src/backup/tar_archive.h"

namespace host::backup {

// The company database's schemas y, a and koradmin read in one REPEATABLE READ snapshot:
// every table the catalogue lists there (so tables added later come along too), each as
// its definition (columns, identity and its next value, constraints, indexes) in
// postgresql/tables and its rows in postgresql/<n>.rows, and the schemas' own sequences.
// Raises BackupError when the database cannot be read.
std::vector<TarEntry> SnapshotPostgres(const std::string& conninfo, const std::string& password);

// Raises BackupError when the database holds any table, view or sequence of its own, or
// cannot be reached.
void RequireEmptyPostgres(const std::string& conninfo, const std::string& password);

// Makes the snapshot's schemas, tables and rows in the database, in one transaction that
// first checks again that the database is empty: all of it, or on any failure nothing.
// Raises BackupError.
// mark (hexadecimal digits) is left on the schema koradmin in the same transaction, so
// that a restore stopped after it can tell the database it filled.
void RestorePostgres(const std::vector<TarEntry>& entries, const std::string& conninfo,
                     const std::string& password, const std::string& mark = "");

// The mark RestorePostgres left, "" when there is none (or no schema koradmin).
std::string PostgresRestoreMark(const std::string& conninfo, const std::string& password);

// Takes the mark away once the restore is whole.
void ClearPostgresRestoreMark(const std::string& conninfo, const std::string& password);

}  // namespace host::backup
