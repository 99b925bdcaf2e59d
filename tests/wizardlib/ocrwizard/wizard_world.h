#pragma once
// The world the OCR wizard's forms run in during a test: a fresh host with the module's
// layouts and the host's components in a scratch prefix, the scripted desktop, and, where
// a test starts it, finora-cloud on 127.0.0.1. Until then the cloud's address refuses.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud_runner.h"
#include "host/src/components/form_components.h"
#include "host/src/components/general_library.h"
#include "host/src/components/patch_service.h"
#include "host/src/components/storage_accounts.h"
#include "host/src/machine/host_init.h"
#include "host/src/session/host_session.h"
#include "platform/com/object.h"
#include "platform/com/progid_registry.h"
#include "platform/core/utf8.h"
#include "platform/os/scratch_folder.h"
#include "platform/ui/scripted_desktop.h"

namespace wizard_test {

using platform::ObjectRef;
using platform::Value;

// A late-bound object whose members the test gives, for the few cases the host's own
// components cannot show: methods and property reads by handler, property writes kept.
class FakeObject : public platform::com::Object {
 public:
  using Handler = std::function<Value(std::vector<Value>& args)>;

  FakeObject& Returns(const std::string& member, Value value) {
    m_handlers[platform::utf8::ToLower(member)] = [value](std::vector<Value>&) { return value; };
    return *this;
  }

  Value Invoke(std::string_view member, platform::com::InvokeKind kind, std::vector<Value>& args) override {
    const std::string name = platform::utf8::ToLower(member);
    if (kind == platform::com::InvokeKind::Put) {
      m_properties[name] = args.empty() ? Value() : args.back();
      return {};
    }
    if (auto it = m_handlers.find(name); it != m_handlers.end()) return it->second(args);
    if (auto it = m_properties.find(name); it != m_properties.end()) return it->second;
    platform::com::ThrowNoSuchMember(member);
  }

 private:
  std::map<std::string, Handler> m_handlers;
  std::map<std::string, Value> m_properties;
};

inline constexpr const char* kRefusingCloud = "http://127.0.0.1:9";

class WizardWorld : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_FALSE(m_folder.Path().empty());
    m_prefix = m_folder.Path() + "/prefix";
    for (const char* name : {"FINORA_CLIENT_NUMBER", "FINORA_USER_ID", "FINORA_DB_SERVER", "FINORA_HELP_URL",
                             "FINORA_NETS_CUSTOMER_UNIT_ID", "FINORA_CLOUD_USER_TOKEN",
                             "FINORA_ACCOUNT_SERVICE_URL"}) {
      Env(name, std::nullopt);
    }
    Env("FINORA_PREFIX", m_prefix);
    Env("FINORA_CLOUD_URL", kRefusingCloud);
    Env("NO_PROXY", "127.0.0.1");
    Env("FINORA_OPENER", m_opener.Path());
    host::InitHost(m_prefix);
    host::HostConfig config = host::HostConfig::Load();
    config.user_name = host::DemoData::kUserName;
    m_session = host::Session::Open(config);
    host::PatchService patch;
    patch.us(m_session);
    patch.RunPatchFile("finora.ptx", "SYS_FINORA_v1.0");
    host::RegisterAllHostComponents(m_session);
  }

  void TearDown() override {
    for (const std::string& progid : host::AllHostComponentProgIds()) platform::com::UnregisterClass(progid);
    m_cloud.reset();
  }

  void Env(const std::string& name, const std::optional<std::string>& value) {
    m_env.push_back(std::make_unique<finora_test::EnvScope>(name, value));
  }

  // Starts finora-cloud (with extra arguments such as fault rules) and points the host and
  // the wizard at it; false when it is not built. A running one is stopped first.
  bool StartCloud(std::vector<std::string> args = {}) {
    m_cloud.reset();
    args.insert(args.end(), {"--log", m_folder / "requests.jsonl"});
    m_cloud = std::make_unique<RunningCloud>(std::move(args));
    if (!m_cloud->Started()) return false;
    UseCloud(true);
    return true;
  }
  // Points at the running cloud, or at an address that refuses.
  void UseCloud(bool up) { ::setenv("FINORA_CLOUD_URL", up ? m_cloud->Url().c_str() : kRefusingCloud, 1); }

  // How many requests for the path reached the cloud.
  int Requests(const std::string& path) const {
    std::ifstream log(m_folder / "requests.jsonl");
    const std::string needle = "\"path\":\"" + path + "\"";
    int count = 0;
    for (std::string line; std::getline(log, line);) {
      if (line.find(needle) != std::string::npos) ++count;
    }
    return count;
  }

  // A storage account for the current client, ready for use, as the account dialog leaves it.
  void GiveAccount(const std::string& name) {
    host::StorageAccounts accounts(m_session->database());
    const int32_t id = accounts.Keep(host::DemoData::kClientNumber, name, host::DemoData::kUserEmail, 2026, 77);
    accounts.SetService(id, 2);
    accounts.SaveDetails(id, "dm", "Server=sync", 1);
  }

  // Serves the ProgID with the one object in place of the host's component.
  void Serve(const std::string& progid, const ObjectRef& object) {
    platform::com::RegisterClass(progid, [object] { return object; });
  }
  void Withdraw(const std::string& progid) { platform::com::UnregisterClass(progid); }
  // The host's components again, after a test took one away or replaced it.
  void RestoreComponents() { host::RegisterAllHostComponents(m_session); }

  void Sql(const std::string& statement) { ASSERT_TRUE(m_session->db()->Execute(statement)) << statement; }
  void SetAgreementId(const std::string& id) { Sql("update y..bedrift set OCRAvtaleID = '" + id + "'"); }

  // The reports in the host's error log, as "location|number|text".
  std::vector<std::string> Reports() const {
    std::vector<std::string> reports;
    std::ifstream log(host::HostLogFile(m_prefix));
    for (std::string line; std::getline(log, line);) {
      const size_t time_end = line.find('\t');
      if (time_end == std::string::npos) continue;
      std::string rest = line.substr(time_end + 1);
      for (char& c : rest) {
        if (c == '\t') c = '|';
      }
      reports.push_back(rest);
    }
    return reports;
  }
  std::vector<std::string> ReportLocations() const {
    std::vector<std::string> locations;
    for (const std::string& report : Reports()) locations.push_back(report.substr(0, report.find('|')));
    return locations;
  }

  finora_test::ScratchFolder m_folder;
  std::string m_prefix;
  std::vector<std::unique_ptr<finora_test::EnvScope>> m_env;
  finora_test::RecordingProgram m_opener{m_folder.Path(), "opener"};
  std::shared_ptr<platform::ui::ScriptedDesktop> m_desktop = std::make_shared<platform::ui::ScriptedDesktop>();
  platform::ui::ScopedDesktop m_scope{m_desktop};
  std::shared_ptr<host::Session> m_session;
  std::unique_ptr<RunningCloud> m_cloud;
};

}  // namespace wizard_test
