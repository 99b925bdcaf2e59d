#include "host/src/session/host_db.h"

#include "host/src/session/sql_dialect.h"
#include "platform/core/utf8.h"

namespace host {

using platform::Value;

Db::Db(std::shared_ptr<Database> database, std::string server_name)
    : m_database(std::move(database)),
      m_connection(std::make_shared<Connection>(std::move(server_name), m_database)) {}

Value Db::getsql(std::string_view sql, std::string_view column, const Value& fallback) {
  try {
    Database::Statement st(*m_database, TranslateSql(sql));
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
  try {
    Database::Statement st(*m_database, TranslateSql(sql));
    st.Run();
    return true;
  } catch (const platform::ComError& e) {
    m_last_error = e.Description();
    return false;
  }
}

}  // namespace host
