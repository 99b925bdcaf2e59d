#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/value.h"

namespace host {

// The host's three databases, "y" (the company), "a" (the accounts) and "koradmin" (the
// host's own administration), as SQLite files attached to one connection under those
// names. The connection's main file only anchors the connection: with it on disk, a
// transaction over several of the databases commits atomically.
class Database {
 public:
  // Opens or creates <folder>/{host,y,a,koradmin}.db. With read_only, no statement may
  // write. Raises ComError when the files cannot be opened.
  static std::shared_ptr<Database> Open(const std::string& folder, bool read_only = false);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* Handle() { return m_db; }
  bool ReadOnly() const { return m_read_only; }
  // The text of SQLite's last error on this connection.
  std::string LastError() const;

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
    bool ReadOnly() const;

   private:
    Database& m_owner;
    sqlite3_stmt* m_stmt = nullptr;
  };

  // Rolls back unless committed; transactions do not nest.
  class Transaction {
   public:
    explicit Transaction(Database& db);
    ~Transaction();
    void Commit();

   private:
    Database& m_owner;
    bool m_done = false;
  };

  // Runs one or more statements without parameters (the host's own schema).
  void Exec(std::string_view sql);

 private:
  Database() = default;
  sqlite3* m_db = nullptr;
  bool m_read_only = false;
};

// The names of the attached databases.
inline constexpr const char* kDatabaseNames[] = {"y", "a", "koradmin"};

}  // namespace host
