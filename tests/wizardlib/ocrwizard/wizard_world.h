#pragma once
// The world the OCR wizard's forms run in during a test: a fresh host with the module's
// layouts in a scratch prefix, the scripted desktop, and the host components the forms
// create by ProgID. Components the host does not serve yet are small recording stand-ins.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/src/components/patch_service.h"
#include "host/src/machine/host_init.h"
#include "host/src/session/host_session.h"
#include "platform/com/object.h"
#include "platform/com/progid_registry.h"
#include "platform/core/com_error.h"
#include "platform/core/utf8.h"
#include "wizardlib/ocrwizard/frm_create_kor24_docs.h"
#include "platform/os/scratch_folder.h"
#include "platform/table/record_table.h"
#include "platform/ui/scripted_desktop.h"
#include "wizardlib/cloud/json_helper.h"

namespace wizard_test {

using platform::ObjectRef;
using platform::Value;

// A late-bound object whose members the test gives: methods and property reads by
// handler, property writes kept (and readable back). Every call is recorded.
class FakeObject : public platform::com::Object {
 public:
  using Handler = std::function<Value(std::vector<Value>& args)>;
  struct Call {
    std::string member;
    std::vector<Value> args;
  };

  FakeObject& On(const std::string& member, Handler handler) {
    m_handlers[platform::utf8::ToLower(member)] = std::move(handler);
    return *this;
  }
  FakeObject& Returns(const std::string& member, Value value) {
    return On(member, [value](std::vector<Value>&) { return value; });
  }
  FakeObject& Set(const std::string& member, Value value) {
    m_properties[platform::utf8::ToLower(member)] = std::move(value);
    return *this;
  }
  Value Property(const std::string& member) const {
    auto it = m_properties.find(platform::utf8::ToLower(member));
    return it == m_properties.end() ? Value() : it->second;
  }
  const std::vector<Call>& Calls() const { return m_calls; }
  std::vector<Call> CallsOf(const std::string& member) const {
    std::vector<Call> found;
    for (const Call& call : m_calls) {
      if (platform::utf8::EqualsIgnoreCase(call.member, member)) found.push_back(call);
    }
    return found;
  }

  Value Invoke(std::string_view member, platform::com::InvokeKind kind, std::vector<Value>& args) override {
    const std::string name = platform::utf8::ToLower(member);
    m_calls.push_back({std::string(member), args});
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
  std::vector<Call> m_calls;
};

// The cloud client's Service as the wizard uses it: ApiRootUrl, ApiCall, LastServiceResponse.
// Texts by path; with the cloud down every call fails.
class FakeService : public FakeObject {
 public:
  FakeService() {
    On("ApiCall", [this](std::vector<Value>& args) {
      const std::string path = args.at(0).ToText();
      ++m_requests[path];
      auto it = m_replies.find(path);
      if (m_down || it == m_replies.end()) return Value(false);
      Set("LastServiceResponse", Value(it->second));
      return Value(true);
    });
  }
  void Reply(const std::string& path, const std::string& json) { m_replies[path] = json; }
  void SetDown(bool down) { m_down = down; }
  int Requests(const std::string& path) const {
    auto it = m_requests.find(path);
    return it == m_requests.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, std::string> m_replies;
  std::map<std::string, int> m_requests;
  bool m_down = false;
};

inline constexpr const char* kOrgNo = "987654325";

class WizardWorld : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_FALSE(m_folder.Path().empty());
    m_prefix = m_folder.Path() + "/prefix";
    for (const char* name : {"FINORA_CLIENT_NUMBER", "FINORA_USER_ID", "FINORA_DB_SERVER", "FINORA_HELP_URL",
                             "FINORA_NETS_CUSTOMER_UNIT_ID"}) {
      Env(name, std::nullopt);
    }
    Env("FINORA_PREFIX", m_prefix);
    // Nothing listens here: a request of the wizard's own REST client fails at once.
    Env("FINORA_CLOUD_URL", "http://127.0.0.1:9");
    Env("FINORA_OPENER", m_opener.Path());
    host::InitHost(m_prefix);
    m_session = host::Session::Open(host::HostConfig::Load());
    host::PatchService patch;
    patch.us(m_session);
    patch.RunPatchFile("finora.ptx", "SYS_FINORA_v1.0");

    m_icons->Returns("SetIcon", Value());
    m_doc_handler->Returns("GetOrgNo", Value(kOrgNo));
    m_log->Returns("KorReportAllErrors", Value());
    m_general_library->Returns("Log", Value(ObjectRef(m_log)));
    m_users->Returns("Init", Value()).On("GetProperty", [](std::vector<Value>& args) {
      const std::string property = args.at(1).ToText();
      if (property == "fullname") return Value("Kari Nordmann");
      if (property == "email") return Value("kari.nordmann@demo.example");
      if (property == "phone") return Value("22334455");
      return Value("");
    });
    m_cloud->Set("Service", Value(ObjectRef(m_service)));
    m_cloud->Set("HasValidSettings", Value(false));
    m_cloud->Set("name", Value(""));
    m_service->Reply("ocr/agreementtext/ocr", R"({"id": 7, "agreementtext": "<p>Vilkår fra skyen</p>"})");
    m_service->Reply("ocr/agreementtext/general", R"({"agreementtext": "<p>Generell tekst</p>"})");
    m_service->Reply("ocr/agreementtext/existingocrtext", R"({"agreementtext": "<p>Avtale %1 finnes</p>"})");
    m_service->Reply("ocr/agreementtext/newocrtext", R"({"agreementtext": "<p>Ny avtale</p>"})");

    Serve("kIconManagerlib.kIconManager", m_icons);
    Serve("kf_kdsdochandlerlib.kf_kdsdochandler", m_doc_handler);
    Serve("kf_korLibraryLib.kf_korLibrary", m_general_library);
    Serve("kf_UserAdmLib.kf_useradm", m_users);
    Serve("kor24doclib.client", m_cloud);
    Serve(wizard::kAccountAdminProgId, m_admin);
    platform::com::RegisterClass("Kor24DocLib.JSonHelper", [] { return std::make_shared<wizard::JSonHelper>(); });
    m_progids.push_back("Kor24DocLib.JSonHelper");
  }

  void TearDown() override {
    for (const std::string& progid : m_progids) platform::com::UnregisterClass(progid);
  }

  void Env(const std::string& name, const std::optional<std::string>& value) {
    m_env.push_back(std::make_unique<finora_test::EnvScope>(name, value));
  }

  // Serves the ProgID with the one object, so that the test sees what the form did with it.
  void Serve(const std::string& progid, const std::shared_ptr<FakeObject>& object) {
    platform::com::RegisterClass(progid, [object] { return ObjectRef(object); });
    m_progids.push_back(progid);
  }
  void Withdraw(const std::string& progid) { platform::com::UnregisterClass(progid); }

  void Sql(const std::string& statement) { ASSERT_TRUE(m_session->db()->Execute(statement)) << statement; }
  void SetAgreementId(const std::string& id) {
    Sql(id.empty() ? "update y..bedrift set OCRAvtaleID = ''" : "update y..bedrift set OCRAvtaleID = '" + id + "'");
  }

  // The storage account administration as the dialog needs it to succeed: the client in
  // the client list, the document service "dox" with id 12, a free web name, a new domain
  // 42 and its synchronisation details. Saving the domain gives the client its account.
  void ServeAccountAdmin() {
    platform::RecordTable clients;
    const char* rows[][3] = {{"number", "name", "yr"}, {"1002", "annen", "2025"}, {"1001", "demo", "2026"}};
    for (int32_t r = 0; r < 3; ++r) {
      for (int32_t c = 0; c < 3; ++c) clients.TextArray(c + 1, r + 1, rows[r][c]);
    }
    m_web_service->Returns("ServiceUrl", Value("https://accounts.kor24.example/ws/account.asmx"))
        .Returns("ServiceList",
                 Value("<services><service SID='11'><Name>mail</Name></service>"
                       "<service SID='12'><Name>dox</Name></service></services>"))
        .Returns("CheckName", Value(0))
        .Returns("SyncDetails",
                 Value("<domain><syncdetails><cs>Server=sync;Db=demo</cs><prefix>dm</prefix></syncdetails></domain>"));
    m_domain->Returns("DomainName", Value("demo"));
    m_admin->Returns("SetConnection", Value())
        .Returns("ClientList", Value(clients.TableText()))
        .Returns("WebService", Value(ObjectRef(m_web_service)))
        .Returns("CreateDomain", Value(42))
        .Returns("GetDomain", Value(ObjectRef(m_domain)))
        .On("AttachService",
            [](std::vector<Value>& args) {
              args.at(2) = Value(1);
              return Value();
            })
        .On("SaveDomain",
            [this](std::vector<Value>&) {
              m_cloud->Set("HasValidSettings", Value(true));
              m_cloud->Set("name", Value("demo"));
              return Value(true);
            })
        .Returns("ErrorText", Value("Domenet finnes fra før"));
  }

  // The reports that reached the host's general library, as "location|text".
  std::vector<std::string> Reports() const {
    std::vector<std::string> reports;
    for (const auto& call : m_log->CallsOf("KorReportAllErrors")) {
      reports.push_back(call.args.at(0).ToText() + "|" + call.args.at(1).ToText());
    }
    return reports;
  }

  finora_test::ScratchFolder m_folder;
  std::string m_prefix;
  std::vector<std::unique_ptr<finora_test::EnvScope>> m_env;
  finora_test::RecordingProgram m_opener{m_folder.Path(), "opener"};
  std::shared_ptr<platform::ui::ScriptedDesktop> m_desktop = std::make_shared<platform::ui::ScriptedDesktop>();
  platform::ui::ScopedDesktop m_scope{m_desktop};
  std::shared_ptr<host::Session> m_session;

  std::shared_ptr<FakeObject> m_icons = std::make_shared<FakeObject>();
  std::shared_ptr<FakeObject> m_doc_handler = std::make_shared<FakeObject>();
  std::shared_ptr<FakeObject> m_general_library = std::make_shared<FakeObject>();
  std::shared_ptr<FakeObject> m_log = std::make_shared<FakeObject>();
  std::shared_ptr<FakeObject> m_users = std::make_shared<FakeObject>();
  std::shared_ptr<FakeObject> m_cloud = std::make_shared<FakeObject>();
  std::shared_ptr<FakeService> m_service = std::make_shared<FakeService>();
  std::shared_ptr<FakeObject> m_admin = std::make_shared<FakeObject>();
  std::shared_ptr<FakeObject> m_web_service = std::make_shared<FakeObject>();
  std::shared_ptr<FakeObject> m_domain = std::make_shared<FakeObject>();

 private:
  std::vector<std::string> m_progids;
};

}  // namespace wizard_test
