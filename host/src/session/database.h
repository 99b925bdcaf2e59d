#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/src/session/database_backend.h"
#include "host/src/session/table_name.h"
#include "platform/core/value.h"

namespace host {

// The host's three databases, "y" (the company), "a" (the accounts) and "koradmin" (the
// host's own administration), on one connection under those names: SQLite files in the
// prefix (sqlite_backend.h), or the schemas of one PostgreSQL database that a firm's
// workstations share (postgres_backend.h). Statements name tables "y.bedrift", quote names
// in double quotes and take values as "?" parameters; each engine runs them in its own
// form, and the rest of the host never learns which engine it has.
class Database {
 public:
  // Opens or creates <folder>/{host,y,a,koradmin}.db. With read_only, no statement may
  // write. Raises ComError when the files cannot be opened.
  static std::shared_ptr<Database> Open(const std::string& folder, bool read_only = false);
  // Connects to the PostgreSQL database of conninfo (a postgresql:// URL or key=value
  // text); password, when not empty, goes to libpq beside it, never into a text. With
  // read_only, no statement may write. Raises ComError when the address is not valid or
  // the server cannot be reached.
  static std::shared_ptr<Database> Connect(const std::string& conninfo,
                                           const std::string& password = "",
                                           bool read_only = false);
  explicit Database(std::unique_ptr<DatabaseBackend> backend);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  bool ReadOnly() const;
  // The engine, as the connection object names it: "SQLite", "PostgreSQL", and its version.
  std::string DbmsName() const;
  std::string DbmsVersion() const;
  // Rows that the last INSERT, UPDATE or DELETE changed.
  int64_t RowsChanged();
  // The table's columns in their order; none when the table does not exist. An engine
  // may answer from what it read before (on PostgreSQL, until this connection changes a
  // table or a statement fails), so a table that another workstation altered since may
  // show its old columns.
  std::vector<ColumnInfo> Columns(const TableName& table);
  // The columns as the database has them now: for a check that must see a column another
  // workstation added.
  std::vector<ColumnInfo> FreshColumns(const TableName& table);
  // An ORDER BY term that lists the table's rows in the order they were made.
  std::string RowOrder(const TableName& table);
  // Makes the three databases where the engine needs them made; what exists stays.
  void CreateDatabases();
  // Inside a transaction: waits until no other connection holds the lock of this name
  // and holds it until the transaction ends, so that work under it runs one at a time
  // across every workstation.
  void LockForUpdate(std::string_view name);
  // After a row was stored under an id of its own in a generated column: the ids the
  // engine makes from now on come after every id in the table.
  void KeepGeneratorAhead(const TableName& table, std::string_view column);

  class Statement {
   public:
    Statement(Database& db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1. Empty and null bind as NULL, booleans as -1 and 0.
    Statement& Bind(int index, const platform::Value& value);
    Statement& BindText(int index, std::string_view text);
    Statement& BindInt(int index, int64_t value);
    // Bytes as they are, whatever they hold.
    Statement& BindBlob(int index, std::string_view bytes);
    // True while a row is there; false when done. Raises ComError on failure.
    bool Step();
    // Steps to the end.
    void Run();

    int ColumnCount() const;
    std::string ColumnName(int index) const;
    bool IsNull(int index) const;
    // The cell as a Value (whole numbers as Long where they fit); null as Null.
    platform::Value Column(int index) const;
    std::string Text(int index) const;
    // The cell's bytes as stored, text or blob alike.
    std::string Bytes(int index) const;
    int64_t Int(int index) const;
    // True when the statement cannot write. Asked before the first Step: an engine that
    // cannot tell beforehand answers true and runs the statement read-only, so that a
    // write fails there.
    bool ReadOnly() const;

   private:
    std::unique_ptr<StatementBackend> m_statement;
  };

  // What a transaction begun inside another does: it is refused, or with kSavepoint it
  // becomes a savepoint of the outer one, whole or undone on its own, that reaches the
  // database only when the outer one commits (a save that runs inside the caller's
  // transaction).
  enum class Nesting { kRefuse, kSavepoint };

  // Rolls back unless committed.
  class Transaction {
   public:
    explicit Transaction(Database& db, Nesting nesting = Nesting::kRefuse);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

   private:
    Database& m_owner;
    int m_depth;  // 0 for the outermost
    bool m_done = false;
  };

  // True while a Transaction is open on this connection.
  bool InTransaction() const { return m_depth > 0; }

  // Runs one or more statements without parameters (the host's own schema).
  void Exec(std::string_view sql);
  // Runs one statement in the engine's own SQL, as it stands (a PostgreSQL function or
  // grant the host's dialect has no form for).
  void ExecNative(std::string_view sql);

  // Work that belongs after the outermost transaction commits (a file that must not run
  // ahead of the database): run once it has committed, dropped when what added it is
  // rolled back; run at once outside a transaction. It must not raise.
  void AfterCommit(std::function<void()> work);

 private:
  std::unique_ptr<DatabaseBackend> m_backend;
  int m_depth = 0;
  // AfterCommit's work, each with the depth it was added at.
  std::vector<std::pair<int, std::function<void()>>> m_after_commit;
  void DropAfterCommit(int depth);
};

// The names of the databases.
inline constexpr const char* kDatabaseNames[] = {"y", "a", "koradmin"};

}  // namespace host
