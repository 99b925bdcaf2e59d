// The host's storage account administration and cloud client against finora-cloud, as the
// storage account dialog and the wizard drive them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/host_fixture.h"
#include "host/src/components/account_admin.h"
#include "host/src/components/cloud_client.h"
#include "platform/crypto/base64.h"
#include "sandbox/src/cloud_server.h"

namespace {

using platform::ObjectRef;
using platform::Value;
using platform::com::InvokeKind;

// The service takes the signature of a change once, and the client signs with the time in
// whole seconds: the same request once more, as a user's second try, comes in a later second.
void WaitForTheNextSecond() {
  const std::time_t start = std::time(nullptr);
  for (int i = 0; i < 40 && std::time(nullptr) == start; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

class WizardAccountAdmin : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    m_log = m_folder.Path() + "/requests.jsonl";
    sandbox::CloudConfig config;
    config.log_path = m_log;
    m_service = std::make_unique<sandbox::CloudService>(config);
    m_server = std::make_unique<sandbox::CloudServer>(*m_service);
    std::string error;
    ASSERT_TRUE(m_server->Start(0, -1, {}, &error)) << error;
    m_env.push_back(std::make_unique<finora_test::EnvScope>(
        "FINORA_CLOUD_URL", "http://127.0.0.1:" + std::to_string(m_server->HttpPort())));
    m_env.push_back(
        std::make_unique<finora_test::EnvScope>("FINORA_CLOUD_USER_TOKEN", std::nullopt));
    m_env.push_back(
        std::make_unique<finora_test::EnvScope>("FINORA_ACCOUNT_SERVICE_URL", std::nullopt));
    m_env.push_back(std::make_unique<finora_test::EnvScope>("NO_PROXY", "127.0.0.1"));
    m_admin = Admin();
  }
  void TearDown() override {
    // The clients' kept-alive connections go first, so that the server stops at once.
    m_admin.reset();
    m_server->Stop();
  }

  // An administration as the dialog makes one: on the host's connection.
  ObjectRef Admin() {
    auto admin = std::make_shared<host::AccountAdmin>(m_session);
    std::vector<Value> args{Value(ObjectRef(m_session->db()->connection1()))};
    admin->Invoke("SetConnection", InvokeKind::Method, args);
    return admin;
  }
  ObjectRef WebService() { return m_admin->Get("WebService").AsObject(); }
  int32_t Create(const std::string& name, const std::string& password = "hemmelig") {
    return m_admin
        ->Call("CreateDomain", {Value(name), Value("kari.nordmann@demo.example"), Value(password),
                                Value(1001), Value(2026)})
        .ToInt32()
        .value_or(-1);
  }
  // The dialog's OK after the domain was made: attach "dox", synchronise, save.
  bool Finish(int32_t id) {
    ObjectRef domain = m_admin->Call("GetDomain", {Value(id)}).AsObject();
    std::vector<Value> attach{Value(domain), Value(2), Value(0)};
    m_admin->Invoke("AttachService", InvokeKind::Method, attach);
    if (attach[2].ToInt32() != -1) return false;
    const std::string xml = WebService()->Call("SyncDetails", {domain->Get("DomainName")}).ToText();
    const auto between = [&](const std::string& tag) {
      const size_t start = xml.find("<" + tag + ">") + tag.size() + 2;
      return xml.substr(start, xml.find("</" + tag + ">") - start);
    };
    domain->Put("SyncFlag", Value(1));
    domain->Put("Cs", Value(between("cs")));
    domain->Put("Prefix", Value(between("prefix")));
    return m_admin->Call("SaveDomain").AsBool();
  }
  // The identity headers of the requests to a path, decoded.
  std::vector<std::string> Identities(const std::string& path) {
    std::vector<std::string> found;
    std::ifstream in(m_log);
    for (std::string line; std::getline(in, line);) {
      const auto entry = nlohmann::json::parse(line);
      if (entry["path"] != path) continue;
      const auto& headers = entry["headers"];
      auto decoded = [&](const char* name) {
        if (!headers.contains(name)) return std::string("-");
        return platform::crypto::Base64Decode(headers[name].get<std::string>()).value_or("?");
      };
      found.push_back(decoded("API-DOMAIN") + "/" + decoded("API-USER"));
    }
    return found;
  }

  std::string m_log;
  std::unique_ptr<sandbox::CloudService> m_service;
  std::unique_ptr<sandbox::CloudServer> m_server;
  ObjectRef m_admin;
};

TEST_F(WizardAccountAdmin, MakesAttachesAndSynchronisesTheClientsDomain) {
  const std::string list = WebService()->Call("ServiceList").ToText();
  EXPECT_NE(list.find("<service SID=\"2\"><Name>dox</Name></service>"), std::string::npos) << list;
  EXPECT_EQ(WebService()->Call("CheckName", {Value("demoas")}).ToInt32(), 0);

  const int32_t id = Create("demoas");
  ASSERT_GT(id, 0) << m_admin->Get("ErrorText").ToText();
  EXPECT_EQ(WebService()->Call("CheckName", {Value("demoas")}).ToInt32(), 1);
  ASSERT_TRUE(Finish(id)) << m_admin->Get("ErrorText").ToText();

  host::CloudClient cloud;
  cloud.Put("us", Value(ObjectRef(m_session)));
  EXPECT_TRUE(cloud.Get("HasValidSettings").AsBool());
  EXPECT_EQ(cloud.Get("name").ToText(), "demoas");
  // A second try of the same dialog, after a failure at a later step, finds its domain.
  WaitForTheNextSecond();
  EXPECT_EQ(Admin()
                ->Call("CreateDomain", {Value("demoas"), Value("kari.nordmann@demo.example"),
                                        Value("hemmelig"), Value(1001), Value(2026)})
                .ToInt32(),
            id);
}

TEST_F(WizardAccountAdmin, FailuresLeaveTheServicesMessage) {
  const struct {
    const char* name;
    const char* password;
    const char* message;
  } cases[] = {{"admin", "hemmelig", "Webnavnet er opptatt: admin"},
               {"demo as", "hemmelig",
                "Webnavnet kan bare ha bokstavene a-z, sifre og bindestrek, 2 til 40 tegn"},
               {"demoas", "kort", "Passordet må ha minst 6 tegn"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Create(c.name, c.password), 0);
    EXPECT_EQ(m_admin->Get("ErrorText").ToText(), c.message);
  }
  // Names never reach another address of the service.
  for (const char* name : {"demo/../services", "demo?x=1", "..", "demo as"}) {
    EXPECT_EQ(WebService()->Call("CheckName", {Value(name)}).ToInt32(), 1) << name;
  }
  EXPECT_THROW(WebService()->Call("SyncDetails", {Value("ukjent")}), platform::ComError);

  m_admin = Admin();  // lets go of its kept-alive connection, so that the server stops at once
  m_server->Stop();
  EXPECT_EQ(WebService()->Call("CheckName", {Value("demoas")}).ToInt32(), 2)
      << "the service is down";
  EXPECT_EQ(Create("demoas"), 0);
  EXPECT_TRUE(m_admin->Get("ErrorText").ToText().starts_with("RestCall error : "))
      << m_admin->Get("ErrorText").ToText();
  EXPECT_THROW(WebService()->Call("ServiceList"), platform::ComError);
}

TEST_F(WizardAccountAdmin, CloudClientSpeaksForTheClientAndItsUser) {
  host::CloudClient cloud;
  cloud.Put("us", Value(ObjectRef(m_session)));
  auto call = [&] {
    ObjectRef service = cloud.Get("Service").AsObject();
    return service->Call("ApiCall", {Value("ocr/agreementtext/general"), Value(""), Value("GET")})
        .AsBool();
  };
  ASSERT_TRUE(call());
  ASSERT_TRUE(Finish(Create("demoas")));
  ASSERT_TRUE(call());
  EXPECT_EQ(Identities("/api/public/ocr/agreementtext/general"),
            (std::vector<std::string>{"DEMO AS/DEMO", "DEMOAS/DEMO"}));
}

}  // namespace
