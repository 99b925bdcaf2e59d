#pragma once
#include <string>
#include <vector>

#include "host/src/backup/tar_archive.h"

namespace host::backup {

// The host's three SQLite databases in folder as db/y.db, db/a.db and db/koradmin.db,
// copied with SQLite's online backup while the host may be at work. All three are copied
// under one write lock, so they hold one moment: a save that is committing waits for the
// copy (well inside the host's busy time-out), and no copy holds half of one. Raises
// BackupError when the databases cannot be read.
std::vector<TarEntry> SnapshotSqliteDatabases(const std::string& folder);

// Writes the databases of a snapshot into folder (which exists and is empty) and checks
// each file whole with SQLite. Raises BackupError when one is missing or damaged.
void RestoreSqliteDatabases(const std::vector<TarEntry>& entries, const std::string& folder);

}  // namespace host::backup
