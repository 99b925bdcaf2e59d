#pragma once
#include <memory>
#include <string>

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

  // Why the last getsql or Execute failed; the callers see only the default or false.
  const std::string& LastError() const { return m_last_error; }

 private:
  std::shared_ptr<Database> m_database;
  std::shared_ptr<Connection> m_connection;
  std::string m_last_error;
};

}  // namespace host
