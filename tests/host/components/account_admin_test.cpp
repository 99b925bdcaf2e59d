// The storage account administration's own bookkeeping in the host, and what the cloud
// client reads from it. Its talks with the cloud run in the end-to-end tests.
#include "host/src/components/account_admin.h"

#include <gtest/gtest.h>

#include <ctime>

#include "cloud/kss.h"
#include "host/host_fixture.h"
#include "host/src/components/cloud_client.h"
#include "host/src/components/storage_accounts.h"
#include "platform/core/com_error.h"
#include "platform/table/record_table.h"

namespace {

using platform::ComError;
using platform::ObjectRef;
using platform::Value;

class AccountAdminTest : public host_test::BackendHostFixture {
 protected:
  void SetUp() override {
    BackendHostFixture::SetUp();
    if (HasFatalFailure()) return;
    m_admin = std::make_shared<host::AccountAdmin>(m_session);
    m_cloud = std::make_shared<host::CloudClient>();
    m_cloud->Put("us", Value(ObjectRef(m_session)));
  }
  void Connect() {
    std::vector<Value> args{Value(ObjectRef(m_session->db()->connection1()))};
    m_admin->Invoke("SetConnection", platform::com::InvokeKind::Method, args);
  }
  // A domain as the cloud made it for the demo client.
  int32_t Kept(const std::string& name) {
    return host::StorageAccounts(m_session->database())
        .Keep(1001, name, "kari@demo.example", 2026, 7);
  }

  std::shared_ptr<host::AccountAdmin> m_admin;
  std::shared_ptr<host::CloudClient> m_cloud;
};

TEST_P(AccountAdminTest, NothingWithoutTheConnection) {
  EXPECT_THROW(m_admin->Call("ClientList"), ComError);
  EXPECT_EQ(m_admin
                ->Call("CreateDomain", {Value("demoas"), Value("kari@demo.example"),
                                        Value("hemmelig"), Value(1001), Value(2026)})
                .ToInt32(),
            0);
  EXPECT_NE(m_admin->Get("ErrorText").ToText().find("SetConnection"), std::string::npos);
}

TEST_P(AccountAdminTest, ClientListOffersAWebNameUntilTheClientHasAnAccount) {
  Connect();
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  const std::string year = std::to_string(parts.tm_year + 1900);

  platform::RecordTable list;
  list.TableText(m_admin->Call("ClientList").ToText());
  ASSERT_EQ(list.RowCount(), 2);
  EXPECT_EQ(list.TextArray(1, 1) + "," + list.TextArray(2, 1) + "," + list.TextArray(3, 1),
            "number,name,yr");
  EXPECT_EQ(list.TextArray(1, 2) + "," + list.TextArray(2, 2) + "," + list.TextArray(3, 2),
            "1001,demoas," + year);

  Kept("minkonto");
  list.TableText(m_admin->Call("ClientList").ToText());
  EXPECT_EQ(list.TextArray(2, 2), "minkonto");
}

TEST(StorageAccounts, SuggestedWebNames) {
  const std::pair<const char*, const char*> cases[] = {{"Demo AS", "demoas"},
                                                       {"Ærlig Ørn & Søn Å/S", "aerligornsonas"},
                                                       {"123 Bygg", "123bygg"},
                                                       {"!!!", ""}};
  for (const auto& [company, name] : cases)
    EXPECT_EQ(host::SuggestedWebName(company), name) << company;
  EXPECT_EQ(host::SuggestedWebName(std::string(60, 'a')).size(), 40U);
}

TEST_P(AccountAdminTest, SavedSynchronisationDetailsGiveTheClientItsAccount) {
  Connect();
  EXPECT_FALSE(m_cloud->Get("HasValidSettings").AsBool());
  EXPECT_EQ(m_cloud->Get("name").ToText(), "");
  EXPECT_THROW(m_admin->Call("GetDomain", {Value(42)}), ComError);
  EXPECT_FALSE(m_admin->Call("SaveDomain").AsBool()) << "no domain yet";

  const int32_t id = Kept("demoas");
  ObjectRef domain = m_admin->Call("GetDomain", {Value(id)}).AsObject();
  EXPECT_EQ(domain->Get("DomainName").ToText(), "demoas");
  domain->Put("SyncFlag", Value(1));
  domain->Put("Cs", Value("Endpoint=http://127.0.0.1/api/dox/demoas;Domain=demoas"));
  // Marked for synchronisation without a prefix, the account could not be used.
  EXPECT_FALSE(m_admin->Call("SaveDomain").AsBool());
  EXPECT_EQ(m_admin->Get("ErrorText").ToText(),
            "Synkroniseringsdetaljene for domenet demoas mangler");
  EXPECT_FALSE(m_cloud->Get("HasValidSettings").AsBool());

  domain->Put("Prefix", Value("D00007"));
  EXPECT_TRUE(m_admin->Call("SaveDomain").AsBool());
  EXPECT_TRUE(m_cloud->Get("HasValidSettings").AsBool());
  EXPECT_EQ(m_cloud->Get("name").ToText(), "demoas");
  const auto kept = host::StorageAccounts(m_session->database()).Find(id);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->prefix, "D00007");
  EXPECT_EQ(kept->sync_flag, 1);
}

// The storage accounts' own bookkeeping: a domain kept again keeps its id, and details saved
// for no account say so.
TEST_P(AccountAdminTest, AKeptDomainKeepsItsIdAndDetailsForNoAccountAreNotSaved) {
  const int32_t id = Kept("demoas");
  EXPECT_EQ(
      host::StorageAccounts(m_session->database()).Keep(1001, "DemoAS", "ny@demo.example", 2027, 8),
      id);
  host::StorageAccounts accounts(m_session->database());
  const auto kept = accounts.Find(id);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->email, "ny@demo.example");
  EXPECT_EQ(kept->cloud_id, 8);
  EXPECT_FALSE(accounts.SaveDetails(id + 1, "D1", "cs", 1));
  EXPECT_TRUE(accounts.SaveDetails(id, "D1", "cs", 1));
  ASSERT_TRUE(accounts.Current(1001));
  EXPECT_EQ(accounts.Current(1001)->id, id);
}

TEST_P(AccountAdminTest, CloudClientServesOneRestObjectOnlyWithASession) {
  auto lonely = std::make_shared<host::CloudClient>();
  EXPECT_FALSE(lonely->Get("Service").AsObject()) << "no session, no one to speak for";
  const ObjectRef service = m_cloud->Get("Service").AsObject();
  ASSERT_TRUE(std::dynamic_pointer_cast<cloud::kss>(service));
  EXPECT_EQ(m_cloud->Get("Service").AsObject(), service);
}

INSTANTIATE_TEST_SUITE_P(Engines, AccountAdminTest, host_test::kBackends, host_test::BackendName);

}  // namespace
