#include "host/src/session/host_session.h"

#include <optional>

#include "host/src/assemblies/host_net_types.h"
#include "host/src/bridge/host_net_bridge.h"
#include "host/src/session/company_database.h"
#include "platform/com/dispatch.h"
#include "platform/hostapi/user_rights.h"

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
      m_stdlib(std::make_shared<StdLib>(m_database)),
      m_workstation(HostConfig::Workstation()) {
  FindUser();
}

namespace {

// The user of that name (or id), role and all; none when the host does not know them. A
// host made before roles has no role column: its users are found without one.
std::optional<Session::User> ReadUser(Database& db, const std::string& name, int32_t id) {
  const std::string where = name.empty() ? " WHERE id = ?" : " WHERE username = ?";
  for (const bool with_role : {true, false}) {
    try {
      Database::Statement st(db, std::string("SELECT id, username, fullname") +
                                     (with_role ? ", role" : "") + " FROM koradmin.users" +
                                     where);
      if (name.empty())
        st.BindInt(1, id);
      else
        st.BindText(1, name);
      if (!st.Step()) return std::nullopt;
      Session::User user;
      user.id = static_cast<int32_t>(st.Int(0));
      user.name = st.Text(1);
      user.fullname = st.IsNull(2) ? std::string() : st.Text(2);
      if (with_role && !st.IsNull(3)) user.role = st.Text(3);
      if (!platform::hostapi::IsRole(user.role)) user.role.clear();
      return user;
    } catch (const platform::ComError&) {
      if (!with_role) throw;
    }
  }
  return std::nullopt;
}

}  // namespace

void Session::FindUser() {
  const std::string& name = m_config.user_name;
  const std::string& login = m_config.login_name;
  try {
    if (name.empty()) {
      if (m_config.user_id <= 0) return;
      if (auto user = ReadUser(*m_database, "", m_config.user_id)) m_user = *user;
      else m_user_refusal = "no host user has the id " + std::to_string(m_config.user_id);
      return;
    }
    // Working as another user is for an administrator (scripts, tests, a look at what a
    // bookkeeper sees); anyone else is who they logged in as.
    if (!login.empty() && login != name) {
      const auto self = ReadUser(*m_database, login, 0);
      if (!self || self->role != platform::hostapi::role::kAdmin) {
        m_user_refusal = "\"" + login + "\" is no administrator of the host and may not work as \"" +
                         name + "\"";
        return;
      }
    }
    if (auto user = ReadUser(*m_database, name, 0)) m_user = *user;
    else m_user_refusal = "\"" + name + "\" is no user of the host";
  } catch (const platform::ComError& e) {
    m_user_refusal = "the host's users cannot be read: " + e.Description();
  }
}

Value Session::getprop(std::string_view name, const Value& fallback) {
  using platform::com::MemberIs;
  if (MemberIs(name, "client_number"))
    return m_config.client_number > 0 ? Value(m_config.client_number) : fallback;
  if (MemberIs(name, "user_id")) return m_user.id > 0 ? Value(m_user.id) : fallback;
  if (MemberIs(name, "user_name")) return m_user.id > 0 ? Value(m_user.name) : fallback;
  if (MemberIs(name, "user_fullname"))
    return m_user.id > 0 && !m_user.fullname.empty() ? Value(m_user.fullname) : fallback;
  if (MemberIs(name, "user_role"))
    return m_user.id > 0 && !m_user.role.empty() ? Value(m_user.role) : fallback;
  if (MemberIs(name, "workstation")) return Value(m_workstation);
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

Value Session::Invoke(std::string_view member, platform::com::InvokeKind kind,
                     std::vector<Value>& args) {
  if (kind != platform::com::InvokeKind::Put && platform::com::MemberIs(member, kHostSessionMember))
    return Value(shared_from_this());
  return HostSession::Invoke(member, kind, args);
}

std::shared_ptr<Session> Session::Behind(const platform::ObjectRef& us) {
  if (!us) return nullptr;
  if (auto session = std::dynamic_pointer_cast<Session>(us)) return session;
  try {
    const Value inner = us->Get(kHostSessionMember);
    if (inner.IsObject()) return std::dynamic_pointer_cast<Session>(inner.AsObject());
  } catch (const platform::ComError&) {
  }
  return nullptr;
}

platform::ObjectRef Session::NetBridge() {
  return std::make_shared<HostNetBridge>(m_config.ProgramFolder(), HostNetTypes());
}

}  // namespace host
