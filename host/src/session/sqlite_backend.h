#pragma once
#include <sqlite3.h>

#include <memory>
#include <string>

#include "host/src/session/database_backend.h"

namespace host {

class StatementCache;

// The embedded engine: the three databases as SQLite files in one folder, attached to one
// connection under their names; the connection's main file only anchors the connection.
// Each file keeps a write-ahead log and flushes it at every commit. A transaction is atomic
// in each database; one that writes to several commits them in the order y, a, koradmin,
// so a crash in the middle of its commit can keep its rows in y and a without those in
// koradmin, never the other way round.
class SqliteBackend : public DatabaseBackend {
 public:
  // Opens or creates <folder>/{host,y,a,koradmin}.db. Raises ComError when the files
  // cannot be opened.
  static std::unique_ptr<SqliteBackend> Open(const std::string& folder, bool read_only);
  ~SqliteBackend() override;
  SqliteBackend(const SqliteBackend&) = delete;
  SqliteBackend& operator=(const SqliteBackend&) = delete;

  std::unique_ptr<StatementBackend> Prepare(std::string_view sql) override;
  void Exec(std::string_view sql) override;
  void Begin() override;
  void Commit() override;
  void Rollback() noexcept override;
  void Savepoint(const std::string& name) override;
  void ReleaseSavepoint(const std::string& name) override;
  void RollbackToSavepoint(const std::string& name) noexcept override;
  bool ReadOnly() const override { return m_read_only; }
  int64_t RowsChanged() override;
  std::string DbmsName() override { return "SQLite"; }
  std::string DbmsVersion() override;
  std::vector<ColumnInfo> Columns(const TableName& table) override;
  // The rowid: the order rows were made in, for a table with an integer key the key.
  std::string RowOrder(const TableName&) override { return "rowid"; }
  // The files are the databases; opening made them.
  void CreateDatabases() override {}
  // A transaction holds SQLite's one write lock from its start (BEGIN IMMEDIATE).
  void LockForUpdate(std::string_view) override {}
  // AUTOINCREMENT follows the largest id of the table by itself.
  void KeepGeneratorAhead(const TableName&, std::string_view) override {}

 private:
  SqliteBackend() = default;
  // Write-ahead logging with every commit flushed to disk.
  void UseWriteAheadLog();
  // One statement, through the cache of prepared statements.
  void Run(std::string_view sql);
  sqlite3* m_db = nullptr;
  // Prepared statements for use again (sqlite_backend.cpp).
  std::shared_ptr<StatementCache> m_cache;
  bool m_read_only = false;
};

}  // namespace host
