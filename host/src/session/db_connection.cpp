/*
 * Answers the connection's named properties. The server name and default catalog come from the
 * connection's own fields, the engine's name and version are asked of the database on each call,
 * and any other name raises a not-found ComError.
 */
#include "host/src/session/db_connection.h"

#include "platform/com/dispatch.h"

namespace host {

platform::Value Connection::Property(std::string_view name) {
  using platform::com::MemberIs;
  if (MemberIs(name, "Server Name")) return platform::Value(m_server_name);
  if (MemberIs(name, "DBMS Name")) return platform::Value(m_database->DbmsName());
  if (MemberIs(name, "DBMS Version")) return platform::Value(m_database->DbmsVersion());
  if (MemberIs(name, "Current Catalog")) return platform::Value(m_default_database);
  throw platform::ComError(
      platform::kErrItemNotFound,
      "Item cannot be found in the collection corresponding to the requested name or ordinal: " +
          std::string(name));
}

}  // namespace host
