#include "host/src/session/host_session.h"

#include "host/src/assemblies/host_net_types.h"
#include "host/src/bridge/host_net_bridge.h"
#include "host/src/session/company_database.h"
#include "platform/com/dispatch.h"

namespace host {

using platform::Value;

std::shared_ptr<Session> Session::Open(const HostConfig& config) {
  if (!HostExists(config.prefix)) {
    throw platform::ComError(platform::kErrFileNotFound, "There is no host in \"" + config.prefix +
                                                             "\"; make one with: finora-host init");
  }
  return std::make_shared<Session>(config, OpenHostDatabase(config));
}

Session::Session(HostConfig config, std::shared_ptr<Database> database)
    : m_config(std::move(config)),
      m_database(std::move(database)),
      m_db(std::make_shared<Db>(m_database, m_config.server_name)),
      m_stdlib(std::make_shared<StdLib>(m_database)) {}

Value Session::getprop(std::string_view name, const Value& fallback) {
  using platform::com::MemberIs;
  if (MemberIs(name, "client_number"))
    return m_config.client_number > 0 ? Value(m_config.client_number) : fallback;
  if (MemberIs(name, "user_id")) return m_config.user_id > 0 ? Value(m_config.user_id) : fallback;
  if (MemberIs(name, "client_name")) {
    try {
      Database::Statement st(*m_database, "SELECT name FROM koradmin.clients WHERE clientnr = ?");
      st.BindInt(1, m_config.client_number);
      if (st.Step() && !st.IsNull(0)) return Value(st.Text(0));
    } catch (const platform::ComError&) {
    }
  }
  return fallback;
}

platform::ObjectRef Session::NetBridge() {
  return std::make_shared<HostNetBridge>(m_config.ProgramFolder(), HostNetTypes());
}

}  // namespace host
