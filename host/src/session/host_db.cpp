#include "host/src/session/host_db.h"

#include <climits>
#include <optional>

#include "host/src/session/sql_dialect.h"
#include "platform/core/utf8.h"

namespace host {

using platform::Value;

Db::Db(std::shared_ptr<Database> database, std::string server_name)
    : m_database(std::move(database)),
      m_connection(std::make_shared<Connection>(std::move(server_name), m_database)) {}

Value Db::getsql(std::string_view sql, std::string_view column, const Value& fallback) {
  return getsqlWith(sql, column, fallback, {});
}

Value Db::getsqlWith(std::string_view sql, std::string_view column, const Value& fallback,
                     const std::vector<Value>& parameters) {
  try {
    Database::Statement st(*m_database, TranslateSql(sql));
    for (size_t i = 0; i < parameters.size(); ++i)
      st.Bind(static_cast<int>(i + 1), parameters[i]);
    if (!st.Step()) return fallback;
    for (int i = 0; i < st.ColumnCount(); ++i) {
      if (!platform::utf8::EqualsIgnoreCase(st.ColumnName(i), column)) continue;
      return st.IsNull(i) ? fallback : st.Column(i);
    }
    m_last_error = "The query has no column named " + std::string(column);
  } catch (const platform::ComError& e) {
    m_last_error = e.Description();
  }
  return fallback;
}

bool Db::Execute(std::string_view sql) {
  return ExecuteWith(sql, {});
}

bool Db::ExecuteWith(std::string_view sql, const std::vector<Value>& parameters) {
  m_records_affected = 0;
  try {
    // Inside the caller's transaction a statement that fails is undone alone, as on SQLite:
    // on PostgreSQL it would spoil the whole transaction.
    std::optional<Database::Transaction> alone;
    if (m_transaction) alone.emplace(*m_database, Database::Nesting::kSavepoint);
    Database::Statement st(*m_database, TranslateSql(sql));
    for (size_t i = 0; i < parameters.size(); ++i)
      st.Bind(static_cast<int>(i + 1), parameters[i]);
    st.Run();
    const int64_t changed = m_database->RowsChanged();
    if (alone) alone->Commit();
    m_records_affected = changed > INT32_MAX ? INT32_MAX : static_cast<int32_t>(changed);
    return true;
  } catch (const platform::ComError& e) {
    m_last_error = e.Description();
    return false;
  }
}

void Db::BeginTrans() {
  // A transaction of the host's own may be open (a component at work): the caller's would
  // then be a savepoint of it, which a CommitTrans could not make durable.
  if (m_transaction || m_database->InTransaction()) {
    throw platform::ComError(platform::kErrInvalidProcedureCall,
                             "A transaction is already open on this session; transactions do "
                             "not nest");
  }
  m_transaction = std::make_unique<Database::Transaction>(*m_database);
}

void Db::CommitTrans() {
  if (!m_transaction)
    throw platform::ComError(platform::kErrInvalidProcedureCall, "No transaction is open");
  // Whatever the outcome the transaction is over: committed, or rolled back as it goes.
  std::unique_ptr<Database::Transaction> transaction = std::move(m_transaction);
  transaction->Commit();
}

void Db::RollbackTrans() {
  if (!m_transaction)
    throw platform::ComError(platform::kErrInvalidProcedureCall, "No transaction is open");
  m_transaction.reset();
}

}  // namespace host
