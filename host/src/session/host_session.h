#pragma once
#include <memory>
#include <string>

#include "host/src/config/host_config.h"
#include "host/src/session/database.h"
#include "host/src/session/host_db.h"
#include "host/src/session/host_stdlib.h"
#include "platform/hostapi/host_session.h"

namespace host {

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

  // For the host's own components, which reach further than the libraries may.
  Database& database() { return *m_database; }
  const HostConfig& config() const { return m_config; }
  Db& HostDb() { return *m_db; }

 private:
  HostConfig m_config;
  std::shared_ptr<Database> m_database;
  std::shared_ptr<Db> m_db;
  std::shared_ptr<StdLib> m_stdlib;
};

}  // namespace host
