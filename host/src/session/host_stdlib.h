#pragma once
#include <memory>
#include <string>

#include "host/src/session/database.h"
#include "platform/hostapi/host_session.h"

namespace host {

// The session's `stdlib`: layouts from the layout store, and records read and saved by a
// form or list layout (platform/hostapi/layout_format.h). Values always travel as bound
// parameters; table and column names are checked against the host's naming rules.
class StdLib : public platform::hostapi::HostStdLib {
 public:
  explicit StdLib(std::shared_ptr<Database> database) : m_database(std::move(database)) {}

  std::string getlayout(std::string_view name, std::string_view kind) override;
  std::string getrecords(std::string_view layout, std::string_view filter) override;
  std::string getrecordsWith(std::string_view layout, std::string_view filter,
                             const std::vector<platform::Value>& parameters) override;
  bool saverecordbysql(std::string_view layout, std::string_view values, std::string_view table,
                       std::string_view id_column, int32_t mode) override;
  platform::Value getlastcreatedid() override { return m_last_created_id; }
  bool DeleteRecord(std::string_view table, std::string_view id_column,
                    const platform::Value& id) override;
  std::string m_error() override { return m_error_text; }

 private:
  std::shared_ptr<Database> m_database;
  std::string m_error_text;
  platform::Value m_last_created_id = platform::Value(int32_t{0});
};

}  // namespace host
