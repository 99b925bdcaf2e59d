/*
 * Exercises StorageAccountSetup against the cloud stub, whose endpoints can be made to answer with
 * chosen faults. Calls run in a fixed order: Setup with a connection and client number finds the
 * client, FindDocumentService looks up the service id, and only then are CheckName and
 * CreateAccount used. SetUpFor runs the first two steps for the demo client on the demo session
 * and returns the service id, or 0 when none is found. Results come back as Outcome values whose
 * kind tells done, failed, refused or raised apart.
 */
#include "wizardlib/ocrwizard/storage_account_setup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/src/components/storage_accounts.h"
#include "platform/com/progid_registry.h"
#include "platform/os/settings_store.h"
#include "wizard_world.h"

namespace wizard {
namespace {

using platform::ObjectRef;
using platform::Value;
using host::DemoData;

#define START_CLOUD(...) \
  ASSERT_TRUE(StartCloud(__VA_ARGS__)) << "finora-cloud could not be started"

constexpr const char* kWebName = "demoas";  // what the host suggests for "Demo AS"

// Builds the stub's arguments for one fault: the path, HTTP status, content type and body joined
// into one spec after --fault.
std::vector<std::string> Fault(const std::string& path, int status, const std::string& body,
                               const std::string& type = "application/json") {
  return {"--fault", path + " status=" + std::to_string(status) + " type=" + type + " body=" + body};
}

class StorageAccountSetupTest : public wizard_test::WizardWorld {
 protected:
  // The host's first database connection, wrapped as the Value that Setup expects.
  Value Connection() { return Value(ObjectRef(m_session->db()->connection1())); }

  // A use case set up for the demo client on the session of the demo user, an
  // administrator, its document service found.
  int32_t SetUpFor(StorageAccountSetup& setup) {
    // The session is set before Setup, since CreateAccount in later tests uses it.
    setup.SetSession(ObjectRef(m_session));
    EXPECT_TRUE(setup.Setup(Connection(), DemoData::kClientNumber).Done());
    const Outcome<Ending, int32_t> service = setup.FindDocumentService();
    EXPECT_TRUE(service.Done());
    return service.value.value_or(0);
  }
};

// A client missing from the components list still counts as set up, but with an empty web name and
// year 0. Setup leaves the connection's default database at koradmin.
TEST_F(StorageAccountSetupTest, SetupFindsTheClientInTheComponentsList) {
  const struct {
    int32_t client;
    const char* web_name;
    bool has_year;
  } cases[] = {{DemoData::kClientNumber, kWebName, true}, {7, "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.client);
    StorageAccountSetup setup;
    const Outcome<Ending, AccountClient> found = setup.Setup(Connection(), c.client);
    ASSERT_TRUE(found.Done()) << found.detail;
    EXPECT_EQ(found.value->web_name, c.web_name);
    EXPECT_EQ(found.value->year != 0, c.has_year);
  }
  EXPECT_EQ(m_session->db()->connection1()->defaultdatabase(), "koradmin");

  // Without a connection object nothing is set up.
  StorageAccountSetup setup;
  const Outcome<Ending, AccountClient> none = setup.Setup(Value(), DemoData::kClientNumber);
  EXPECT_TRUE(none.Is(Ending::kFailed));
  EXPECT_EQ(none.number, platform::kErrObjectRequired);
}

// The element must be a lowercase service; the SID attribute and the name element may be in either
// case, and the name value matches in any case. An unclosed list finds nothing. With the cloud
// down, the lookup ends as nothing to do rather than failed.
TEST_F(StorageAccountSetupTest, TheDocumentServiceIsFoundByItsNameAnyCase) {
  const struct {
    const char* list;
    bool found;
    int32_t id;
  } cases[] = {
      {"<services><service SID='12'><Name>dox</Name></service></services>", true, 12},
      {"<services><service sid='13'><name>DOX</name></service></services>", true, 13},
      {"<services><Service SID='12'><Name>dox</Name></Service></services>", false, 0},
      {"<services><service SID='11'><Name>mail</Name></service></services>", false, 0},
      {"<services><service SID='12'><Name>dox</Name></service>", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    START_CLOUD(Fault("/api/account/services", 200, c.list, "text/xml"));
    StorageAccountSetup setup;
    ASSERT_TRUE(setup.Setup(Connection(), DemoData::kClientNumber).Done());
    const Outcome<Ending, int32_t> service = setup.FindDocumentService();
    EXPECT_EQ(service.Done(), c.found);
    EXPECT_EQ(service.value.value_or(0), c.id);
  }
  UseCloud(false);
  StorageAccountSetup setup;
  ASSERT_TRUE(setup.Setup(Connection(), DemoData::kClientNumber).Done());
  EXPECT_TRUE(setup.FindDocumentService().Is(Ending::kNothingToDo));
}

// The other client's domain exists whatever the later steps say, so the name counts as taken. An
// empty name is answered as taken without any request, and a 500 reply is reported as a service
// error.
TEST_F(StorageAccountSetupTest, ANameIsFreeTakenOrUnanswered) {
  START_CLOUD(Fault("/api/account/checkname/feil", 500, R"({"success": false, "ErrorMessage": "Feil"})"));
  // Another client takes a name: its domain is made whatever the later steps say.
  StorageAccountSetup other;
  other.SetSession(ObjectRef(m_session));
  ASSERT_TRUE(other.Setup(Connection(), 1002).Done());
  // The outcome is ignored; only the domain it leaves behind matters here.
  static_cast<void>(other.CreateAccount("opptatt", "annen@demo.example", "hemmelig", 0));
  const struct {
    const char* name;
    NameCheck kind;
    int asked;
  } cases[] = {
      {"ledig", NameCheck::kDone, 1},
      {"opptatt", NameCheck::kTaken, 1},
      {"feil", NameCheck::kServiceError, 1},
      {"", NameCheck::kTaken, 0},
  };
  StorageAccountSetup setup;
  SetUpFor(setup);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(setup.CheckName(c.name).kind, c.kind);
    EXPECT_EQ(Requests(std::string("/api/account/checkname/") + c.name), c.asked);
  }
}

TEST_F(StorageAccountSetupTest, MakesAttachesAndSynchronisesTheAccountAndRemembersTheEmail) {
  START_CLOUD();
  StorageAccountSetup setup;
  const int32_t service = SetUpFor(setup);
  // The first label of the service's host; one reached by its address (127.0.0.1) has none.
  EXPECT_EQ(setup.ServiceName().value, "");
  // With no account made yet, the offered email is the default passed in; after CreateAccount it
  // is the email used for the account.
  EXPECT_EQ(StorageAccountSetup::OfferedEmail("bruker@demo.example"), "bruker@demo.example");
  const Outcome<AccountEnding> made = setup.CreateAccount(kWebName, "kari@demo.example", "hemmelig", service);
  ASSERT_TRUE(made.Done()) << made.message << made.detail;
  const auto account = host::StorageAccounts(m_session->database()).Current(DemoData::kClientNumber);
  ASSERT_TRUE(account.has_value());
  EXPECT_EQ(account->name, kWebName);
  EXPECT_EQ(account->service_id, service);
  EXPECT_TRUE(account->Ready());
  EXPECT_EQ(StorageAccountSetup::OfferedEmail("bruker@demo.example"), "kari@demo.example");
}

// Two failing steps end as refused and one as raised. Every ending carries a message, and only
// raised ones start with "btnOK error : ". The remembered user email stays empty after all three.
TEST_F(StorageAccountSetupTest, ARefusedStepGivesTheComponentsTextAndRemembersNothing) {
  const std::string domain = std::string("/api/account/domains/") + kWebName;
  const struct {
    const char* name;
    std::vector<std::string> fault;
    AccountEnding kind;
  } cases[] = {
      {"domain not made", Fault("/api/account/domains", 409, R"({"success": false, "ErrorMessage": "Navnet er tatt"})"),
       AccountEnding::kRefused},
      {"service not attached",
       Fault(domain + "/services", 500, R"({"success": false, "ErrorMessage": "Tjenesten feilet"})"),
       AccountEnding::kRefused},
      {"no synchronisation details",
       Fault(domain + "/syncdetails", 500, R"({"success": false, "ErrorMessage": "Tjenesten feilet"})"),
       AccountEnding::kRaised},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    START_CLOUD(c.fault);
    StorageAccountSetup setup;
    const int32_t service = SetUpFor(setup);
    const Outcome<AccountEnding> made = setup.CreateAccount(kWebName, "kari@demo.example", "hemmelig", service);
    EXPECT_EQ(made.kind, c.kind);
    EXPECT_FALSE(made.message.empty());
    EXPECT_EQ(made.message.starts_with("btnOK error : "), c.kind == AccountEnding::kRaised) << made.message;
  }
  EXPECT_EQ(platform::os::GetSetting("korAllDocs", "settings", "useremail"), "");
}

}  // namespace
}  // namespace wizard
