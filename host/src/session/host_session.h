#pragma once
#include <memory>
#include <string>

#include "host/src/config/host_config.h"
#include "host/src/session/database.h"
#include "host/src/session/host_db.h"
#include "host/src/session/host_stdlib.h"
#include "platform/hostapi/host_session.h"

namespace host {

// What a person is told when the prefix holds no host, and how to make one.
std::string NoHostText(const std::string& prefix);

// The session object `us` that the host hands the libraries and its own components.
class Session : public platform::hostapi::HostSession {
 public:
  // Opens the databases of the host in config.prefix; raises ComError when there is none.
  static std::shared_ptr<Session> Open(const HostConfig& config);
  Session(HostConfig config, std::shared_ptr<Database> database);

  platform::Value getprop(std::string_view name, const platform::Value& fallback) override;
  std::shared_ptr<platform::hostapi::HostDb> db() override { return m_db; }
  std::shared_ptr<platform::hostapi::HostStdLib> stdlib() override { return m_stdlib; }
  // The bridge to the host's native stand-ins for .NET types (HostNetTypes).
  platform::ObjectRef NetBridge() override;
  // Also kHostSessionMember: the session itself, so that the host's own components find it
  // behind an object that passes its members on.
  platform::Value Invoke(std::string_view member, platform::com::InvokeKind kind,
                         std::vector<platform::Value>& args) override;
  static constexpr const char* kHostSessionMember = "HostSessionObject";
  // The host's session behind the object: itself, or the one it passes members on to;
  // null for another kind of session.
  static std::shared_ptr<Session> Behind(const platform::ObjectRef& us);

  // The host user at work: id 0 and no role when the host does not know them.
  struct User {
    int32_t id = 0;
    std::string name;
    std::string fullname;
    std::string role;
    bool active = true;  // false once removed: the user's trail rows keep the name
  };
  const User& user() const { return m_user; }
  // The administrator whose login works as user() (--user NAME); id 0 when the person
  // works as themselves.
  const User& acting_administrator() const { return m_acting_administrator; }
  const std::string& workstation() const { return m_workstation; }
  // Why the session has no user, as the person is told it (Norwegian, says what to do);
  // "" when it has one. The technical cause, when there is one, for the host's log.
  const std::string& user_refusal() const { return m_user_refusal; }
  const std::string& user_refusal_detail() const { return m_user_refusal_detail; }
  // The audit trail's key, derived once per session (see audit_trail.h).
  std::string& audit_key_cache() { return m_audit_key; }

  // For the host's own components, which reach further than the libraries may.
  Database& database() { return *m_database; }
  const HostConfig& config() const { return m_config; }
  Db& HostDb() { return *m_db; }

 private:
  HostConfig m_config;
  std::shared_ptr<Database> m_database;
  std::shared_ptr<Db> m_db;
  std::shared_ptr<StdLib> m_stdlib;
  User m_user;
  User m_acting_administrator;
  std::string m_workstation;
  std::string m_user_refusal;
  std::string m_user_refusal_detail;
  std::string m_audit_key;

  void FindUser();
};

}  // namespace host
