#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "host/src/session/database.h"
#include "platform/hostapi/host_session.h"

namespace host {

// The session's connection object: the server's name and facts of the database engine as
// named properties, and the database that a caller names as its default.
class Connection : public platform::hostapi::DbConnection {
 public:
  Connection(std::string server_name, std::shared_ptr<Database> database)
      : m_server_name(std::move(server_name)), m_database(std::move(database)) {}

  // "Server Name", "DBMS Name", "DBMS Version", "Current Catalog"; ComError 3265 otherwise.
  platform::Value Property(std::string_view name) override;
  std::string defaultdatabase() override { return m_default_database; }
  void defaultdatabase(std::string_view name) override { m_default_database = std::string(name); }

 private:
  std::string m_server_name;
  std::shared_ptr<Database> m_database;
  std::string m_default_database = "y";
};

}  // namespace host
