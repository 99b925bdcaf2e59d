#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/src/session/database.h"
#include "host/src/session/db_connection.h"
#include "platform/hostapi/host_session.h"

namespace host {

// The session's `db`: single statements in the host's dialect (see sql_dialect.h).
class Db : public platform::hostapi::HostDb {
 public:
  Db(std::shared_ptr<Database> database, std::string server_name);

  platform::Value getsql(std::string_view sql, std::string_view column,
                         const platform::Value& fallback) override;
  bool Execute(std::string_view sql) override;
  std::shared_ptr<platform::hostapi::DbConnection> connection1() override { return m_connection; }
  bool ExecuteWith(std::string_view sql, const std::vector<platform::Value>& parameters) override;
  platform::Value getsqlWith(std::string_view sql, std::string_view column,
                             const platform::Value& fallback,
                             const std::vector<platform::Value>& parameters) override;
  int32_t RecordsAffected() override { return m_records_affected; }
  void BeginTrans() override;
  void CommitTrans() override;
  void RollbackTrans() override;
  bool InTransaction() override { return m_transaction != nullptr; }

  // Why the last getsql or Execute failed; the callers see only the default or false.
  const std::string& LastError() const { return m_last_error; }

 private:
  std::shared_ptr<Database> m_database;
  std::shared_ptr<Connection> m_connection;
  std::string m_last_error;
  int32_t m_records_affected = 0;
  // The caller's transaction (BeginTrans); null when none is open.
  std::unique_ptr<Database::Transaction> m_transaction;
};

}  // namespace host
