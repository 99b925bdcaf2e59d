#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/src/session/table_name.h"
#include "platform/core/value.h"

namespace host {

// How a column takes the values that the host stores in it.
enum class ColumnAffinity { Integer, Real, Text };

// A column of a table as its engine describes it.
struct ColumnInfo {
  std::string name;  // lower case
  ColumnAffinity affinity = ColumnAffinity::Text;
  bool primary_key = false;
  // The engine makes the value of a new row itself: the table's own id.
  bool generated = false;
};

// One statement prepared by an engine (see Database::Statement for what each call means).
class StatementBackend {
 public:
  virtual ~StatementBackend() = default;
  virtual void Bind(int index, const platform::Value& value) = 0;
  virtual void BindText(int index, std::string_view text) = 0;
  virtual void BindInt(int index, int64_t value) = 0;
  virtual void BindBlob(int index, std::string_view bytes) = 0;
  virtual bool Step() = 0;
  virtual int ColumnCount() = 0;
  virtual std::string ColumnName(int index) = 0;
  virtual bool IsNull(int index) = 0;
  virtual platform::Value Column(int index) = 0;
  virtual std::string Text(int index) = 0;
  virtual std::string Bytes(int index) = 0;
  virtual int64_t Int(int index) = 0;
  virtual bool ReadOnly() = 0;
};

// An engine that holds the host's three databases (see Database for what each call means).
class DatabaseBackend {
 public:
  virtual ~DatabaseBackend() = default;
  virtual std::unique_ptr<StatementBackend> Prepare(std::string_view sql) = 0;
  virtual void Exec(std::string_view sql) = 0;
  // One statement in the engine's own SQL, untranslated.
  virtual void ExecNative(std::string_view sql) { Exec(sql); }
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  // Never raises: it runs while a failure is unwinding.
  virtual void Rollback() noexcept = 0;
  // A savepoint inside the open transaction; released, its work stays in the transaction,
  // rolled back to, the work since it is undone and the transaction goes on.
  virtual void Savepoint(const std::string& name) = 0;
  virtual void ReleaseSavepoint(const std::string& name) = 0;
  // Never raises.
  virtual void RollbackToSavepoint(const std::string& name) noexcept = 0;
  virtual bool ReadOnly() const = 0;
  virtual int64_t RowsChanged() = 0;
  virtual std::string DbmsName() = 0;
  virtual std::string DbmsVersion() = 0;
  virtual std::vector<ColumnInfo> Columns(const TableName& table) = 0;
  // An engine that keeps what Columns read forgets it for this table, so that the next
  // call asks the database again.
  virtual void ForgetColumns(const TableName& /*table*/) {}
  virtual std::string RowOrder(const TableName& table) = 0;
  virtual void CreateDatabases() = 0;
  virtual void LockForUpdate(std::string_view name) = 0;
  virtual void KeepGeneratorAhead(const TableName& table, std::string_view column) = 0;
};

}  // namespace host
