#pragma once
#include <libpq-fe.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/src/session/database_backend.h"

namespace host {

// A firm's shared company database: the three databases as the schemas y, a and koradmin
// of one PostgreSQL database, reached with libpq. Every statement is translated from the
// host's SQL (sql_dialect.h) and takes its values as bound parameters.
//
// A connection that fails or drops fails the operation that needed it with a ComError;
// a transaction it was in is lost whole, and its statements fail until the transaction
// ends. The operation after that connects again.
class PostgresBackend : public DatabaseBackend {
 public:
  // conninfo: a postgresql:// URL or key=value text; password, when not empty, is given to
  // libpq beside it. With read_only, every transaction is read-only. Raises ComError when
  // the server cannot be reached.
  static std::unique_ptr<PostgresBackend> Connect(const std::string& conninfo,
                                                  const std::string& password, bool read_only);
  ~PostgresBackend() override;
  PostgresBackend(const PostgresBackend&) = delete;
  PostgresBackend& operator=(const PostgresBackend&) = delete;

  std::unique_ptr<StatementBackend> Prepare(std::string_view sql) override;
  void Exec(std::string_view sql) override;
  void ExecNative(std::string_view sql) override;
  void Begin() override;
  void Commit() override;
  void Rollback() noexcept override;
  void Savepoint(const std::string& name) override;
  void ReleaseSavepoint(const std::string& name) override;
  void RollbackToSavepoint(const std::string& name) noexcept override;
  bool ReadOnly() const override { return m_read_only; }
  int64_t RowsChanged() override { return m_rows_changed; }
  std::string DbmsName() override { return "PostgreSQL"; }
  std::string DbmsVersion() override;
  // Kept per table from the first read until this connection changes a table (a CREATE,
  // ALTER or DROP), a statement fails, a transaction rolls back or the connection is made
  // again: a statement that names a column another workstation dropped fails, and the
  // next call reads the table anew.
  std::vector<ColumnInfo> Columns(const TableName& table) override;
  void ForgetColumns(const TableName& table) override;
  // The primary key; the row's place for a table without one.
  std::string RowOrder(const TableName& table) override;
  // The schemas and the collation that compares without regard to case.
  void CreateDatabases() override;
  // An advisory lock held to the end of the transaction.
  void LockForUpdate(std::string_view name) override;
  void KeepGeneratorAhead(const TableName& table, std::string_view column) override;

  // A parameter as libpq takes it: its type, its text (or bytes) or null.
  struct Parameter {
    Oid type = 0;
    std::optional<std::string> value;
    bool binary = false;
  };
  // Runs one statement in PostgreSQL's form; read_only runs it where it cannot write.
  // Raises ComError when it fails.
  std::shared_ptr<PGresult> Run(const std::string& sql, const std::vector<Parameter>& parameters,
                                bool read_only = false);

 private:
  PostgresBackend() = default;
  // The connection, made again first when the last operation lost it outside a
  // transaction.
  PGconn* Usable();
  void SetUpSession();
  std::shared_ptr<PGresult> Execute(const std::string& sql,
                                    const std::vector<Parameter>& parameters);
  void Command(const char* sql);
  // A command whose answer nothing waits for (BEGIN, SAVEPOINT, RELEASE, SET LOCAL): held
  // back and sent with the next statement in one pipeline, so that it costs no trip of its
  // own to the server. Its failure is that statement's.
  void Defer(std::string sql);
  std::shared_ptr<PGresult> Pipelined(PGconn* conn, const std::string& sql, int count,
                                      const Oid* types, const char* const* values,
                                      const int* lengths, const int* formats);
  // Whether lookup (to_regclass, to_regnamespace, to_regcollation) finds the name.
  bool Exists(const char* lookup, const std::string& name);
  [[noreturn]] void Fail(const PGresult* result, std::string_view what);
  std::vector<ColumnInfo> ReadColumns(const TableName& table);

  std::string m_conninfo;
  std::string m_password;
  bool m_read_only = false;
  PGconn* m_conn = nullptr;
  bool m_in_transaction = false;
  // The connection dropped inside the transaction: nothing more runs until it ends.
  bool m_transaction_lost = false;
  int64_t m_rows_changed = 0;
  // Commands held back for the next statement (Defer), in order.
  std::vector<std::string> m_deferred;
  // Columns of the tables read so far; key: "schema.table" in lower case.
  std::map<std::string, std::vector<ColumnInfo>> m_columns;
};

}  // namespace host
