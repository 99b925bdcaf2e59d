/*
 * Tests the JSON bodies sent to Nets, how the user's documents folder is found, and
 * NetsRequests::Fetch against a FakeNets reached through a proxy factory. The body tests parse
 * each body with an ordered JSON parser, so key order and exact values can both be compared,
 * including quotes, backslashes, line breaks and tabs. The fetch tests give one reply per path,
 * call Fetch once, and then inspect the single recorded call with the outcome's ending, message
 * and detail. The role test opens a session per user and counts audit rows before and after.
 */
#include "wizardlib/remitdash/nets_requests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "dash_world.h"
#include "platform/hostapi/audit_trail.h"
#include "wizardlib/remitdash/remit_settings.h"
#include "wizardlib/remitdash/special_folder.h"

namespace remit_test {
namespace {

using host::DemoData;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using wizard::Ending;

// Both bodies begin with these keys in this order.
const std::vector<std::string> kLeading{
    "CustomerOrgno", "CustomerAccountNumber", "CustomerName",     "CustomerContact",
    "CustomerEmail", "CustomerBankContact",   "CustomerBankEmail"};
// Only the communication agreement body has these, between the leading and the trailing keys.
const std::vector<std::string> kAddress{"Address1", "Address2", "Zipcode", "City", "Country"};
// Both bodies end with these keys in this order.
const std::vector<std::string> kTrailing{"AccountText",  "DataCustomerName", "DataCustomerEmail",
                                         "DataKundeId",  "Comments",         "SupportName",
                                         "SupportEmail", "SupportPhone"};

// ordered_json keeps keys in the order they appear in the text, so this returns the body's own key
// order.
std::vector<std::string> Keys(const nlohmann::ordered_json& body) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : body.items()) keys.push_back(key);
  return keys;
}

// Each value holds a quote, backslash, line break, tab or edge space. A value that is not escaped
// would break the parse or come back changed. The kundeid value is shaped like the end of one
// string and the start of a Comments key.
wizard::NetsRequestData Data() {
  wizard::NetsRequestData data;
  data.orgno = "987654325";
  data.account = "15031234562";
  data.customer_name = "Demo \"AS\"";
  data.contact = " Rita\\Remit ";
  data.email = "rita@demo.example";
  data.data_name = "Ola\r\nKontakt";
  data.data_email = "ola@demo.example\t";
  data.kundeid = "K-1\",\"Comments\":\"x";
  return data;
}

class NetsBodies : public DashWorld {};

TEST_F(NetsBodies, BothBodiesCarryTheValuesAsJsonStrings) {
  struct Case {
    const char* what;
    std::string body;
    bool address;
  };
  for (const Case& c : {Case{"communication agreement", wizard::ComDealJson(Data()), true},
                        Case{"remittance agreement", wizard::RemDealJson(Data()), false}}) {
    SCOPED_TRACE(c.what);
    // No raw newline is allowed, so the \r\n in data_name must be written escaped.
    EXPECT_EQ(c.body.find('\n'), std::string::npos);
    // Checks the exact compact form at the start: no spaces after the colon or the comma.
    EXPECT_THAT(c.body, StartsWith("{\"CustomerOrgno\":\"987654325\",\"CustomerAccountNumber\":"));
    const auto body = nlohmann::ordered_json::parse(c.body);
    std::vector<std::string> keys = kLeading;
    if (c.address) keys.insert(keys.end(), kAddress.begin(), kAddress.end());
    keys.insert(keys.end(), kTrailing.begin(), kTrailing.end());
    // ElementsAreArray also checks order; for example, the remittance body must go straight from
    // CustomerBankEmail to AccountText.
    EXPECT_THAT(Keys(body), ElementsAreArray(keys));
    // Every value comes back as it was given, whatever it holds.
    EXPECT_EQ(body["CustomerName"], "Demo \"AS\"");
    EXPECT_EQ(body["CustomerContact"], " Rita\\Remit ");
    EXPECT_EQ(body["DataCustomerName"], "Ola\r\nKontakt");
    EXPECT_EQ(body["DataCustomerEmail"], "ola@demo.example\t");
    // The quoted text stays inside DataKundeId, and Comments is still empty on the next line.
    EXPECT_EQ(body["DataKundeId"], "K-1\",\"Comments\":\"x");
    EXPECT_EQ(body["Comments"], "");
    for (const char* empty : {"CustomerBankContact", "CustomerBankEmail", "AccountText"})
      EXPECT_EQ(body[empty], "");
    // These are the values when nothing is set; TheSupportContactIsASetting shows the environment
    // can change them.
    EXPECT_EQ(body["SupportName"], "Varndal AS");
    EXPECT_EQ(body["SupportEmail"], wizard::RemitSettings::kDefaultSupportEmail);
    EXPECT_EQ(body["SupportPhone"], wizard::RemitSettings::kDefaultSupportPhone);
  }
}

TEST_F(NetsBodies, TheSupportContactIsASetting) {
  Env("FINORA_SUPPORT_NAME", "Annen Leverandør AS");
  Env("FINORA_SUPPORT_EMAIL", "hjelp@annen.example");
  Env("FINORA_SUPPORT_PHONE", "99887766");
  const auto body = nlohmann::ordered_json::parse(wizard::RemDealJson(Data()));
  EXPECT_EQ(body["SupportName"], "Annen Leverandør AS");
  EXPECT_EQ(body["SupportEmail"], "hjelp@annen.example");
  EXPECT_EQ(body["SupportPhone"], "99887766");
}


class NetsDocuments : public DashWorld {};

TEST_F(NetsDocuments, TheDocumentsFolderIsTheUsersOwn) {
  const std::string home = m_folder / "home";
  struct Case {
    const char* what;
    std::vector<std::string> folders;  // made under home
    std::string user_dirs;             // user-dirs.dirs, "" for none
    int32_t number;
    std::string expected;
  };
  // Read the cases in order: an XDG entry whose folder exists wins; one pointing at a missing
  // folder falls back to Documents, as does having no entry. With no Documents, home itself is
  // returned, and number 0 gives "".
  const std::vector<Case> cases{
      {"the XDG folder",
       {"Dokumenter", "Documents"},
       "XDG_DOCUMENTS_DIR=\"$HOME/Dokumenter\"\n",
       5,
       home + "/Dokumenter"},
      {"an XDG folder that is missing",
       {"Documents"},
       "XDG_DOCUMENTS_DIR=\"$HOME/Borte\"\n",
       5,
       home + "/Documents"},
      {"no XDG setting", {"Documents"}, "", 5, home + "/Documents"},
      {"no documents folder", {}, "", 5, home},
      {"another folder", {"Documents"}, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Home is rebuilt for each case so folders and user-dirs.dirs from one case do not carry into
    // the next.
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home + "/.config");
    for (const std::string& folder : c.folders)
      std::filesystem::create_directories(home + "/" + folder);
    // The stream is a temporary, so the file is written and closed by the end of this statement.
    if (!c.user_dirs.empty()) std::ofstream(home + "/.config/user-dirs.dirs") << c.user_dirs;
    EXPECT_EQ(wizard::tGetSpecialFolder(c.number), c.expected);
  }
}

// Only a PDF is an agreement document; any other answer is told, with its kind and size
// for the log.
TEST_F(NetsDocuments, OnlyAPdfAnswerIsADocument) {
  struct Case {
    const char* what;
    FakeNets::Reply reply;
    Ending ending;
    std::string detail;  // part of it
  };
  // The detail gives a kind and a byte count: the JSON reply is 10 characters. The HTML reply is
  // 15, counting its two leading spaces, so the kind is found past leading whitespace.
  const std::vector<Case> cases{
      {"a PDF", {true, "%PDF-1.4\n...", ""}, Ending::kDone, ""},
      {"JSON", {true, "{\"feil\":1}", ""}, Ending::kRefused, "JSON, 10 bytes"},
      {"an HTML page", {true, "  <html></html>", ""}, Ending::kRefused, "HTML or XML, 15 bytes"},
      {"nothing", {true, "", ""}, Ending::kRefused, "empty, 0 bytes"},
      {"a refusal", {false, "", "Ukjent konto"}, Ending::kFailed, "Ukjent konto"},
      {"the service down", {false, "", "RestCall error : Failed to connect to 127.0.0.1 port 8787"},
       Ending::kFailed, "RestCall error"},
      {"Nets' refusal", {false, "", "400 error : Bad Request ; {\"error\":\"x\"}"}, Ending::kFailed,
       "400 error : Bad Request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new FakeNets for each case makes Calls hold only this fetch.
    auto nets = std::make_shared<FakeNets>();
    nets->Answer(wizard::kRemDealPath, c.reply);
    const wizard::Outcome<Ending, Value> fetched =
        wizard::NetsRequests([nets] { return nets->Proxy(); })
            .Fetch(ObjectRef(m_session), wizard::kRemDealPath, "{}", 0);
    EXPECT_TRUE(fetched.Is(c.ending));
    EXPECT_THAT(fetched.detail, HasSubstr(c.detail));
    ASSERT_EQ(nets->Calls().size(), 1u);
    EXPECT_THAT(nets->Calls()[0].root, ::testing::EndsWith("/api/public/"));
    EXPECT_EQ(nets->Calls()[0].method, "POST");
    EXPECT_EQ(nets->Calls()[0].body, "{}");
    if (c.ending == Ending::kRefused) {
      // Every refused answer gets the same fixed message, whatever kind of content came.
      EXPECT_EQ(fetched.message, "Nets sendte ikke noe avtaledokument. Prøv igjen senere.");
    }
    if (c.ending == Ending::kFailed) {
      // The person is told in Norwegian; the service's own text stays for the log.
      EXPECT_FALSE(fetched.message.empty());
      // The service's text goes only to the detail, never into the message the person sees.
      EXPECT_THAT(fetched.message, Not(HasSubstr(c.detail)));
    }
    if (c.ending == Ending::kDone) {
      const std::string file = m_folder / "avtale.pdf";
      EXPECT_TRUE(wizard::NetsRequests::SaveDocument(file, *fetched.value).Done());
      // SaveDocument writes the fetched bytes unchanged.
      EXPECT_EQ(ReadAll(file), c.reply.body);
      // The folder borte does not exist, and the save fails rather than creating it.
      EXPECT_TRUE(wizard::NetsRequests::SaveDocument(m_folder / "borte/avtale.pdf", *fetched.value)
                      .Is(Ending::kFailed));
    }
  }
}

// Who may ask Nets for which document: the communication agreement goes to Nets for an
// administrator only, the remittance agreement's document comes to a bookkeeper too. A
// refused role sends nothing and leaves no trail row; an allowed one leaves its row.
TEST_F(NetsDocuments, EachDocumentKindIsForTheRolesItTakes) {
  // The users les1 and regn1 get roles les and regnskap; the demo user is the administrator here.
  Sql("INSERT INTO koradmin..users (username, role) VALUES ('les1', 'les'), ('regn1', 'regnskap')");
  const int key = AddComDeal("Hovedavtale");
  const int rem = AddRemDeal(DemoData::kBankGiro, std::to_string(key));
  struct Kind {
    const char* path;
    int id;
    const char* action;
    bool bookkeeper_may;
  } kinds[] = {{wizard::kComDealPath, key, platform::hostapi::audit_action::kSentToNets, false},
               {wizard::kRemDealPath, rem, platform::hostapi::audit_action::kDocumentFetched, true}};
  for (const Kind& kind : kinds) {
    for (const char* user : {"les1", "regn1", DemoData::kUserName}) {
      SCOPED_TRACE(std::string(kind.path) + " as " + user);
      host::HostConfig config = m_session->config();
      config.user_name = user;
      const auto session = host::Session::Open(config);
      // The demo user may always fetch. regn1 may fetch only the remittance document; les1 may
      // fetch neither.
      const bool may = std::string(user) == DemoData::kUserName ||
                       (std::string(user) == "regn1" && kind.bookkeeper_may);
      auto nets = std::make_shared<FakeNets>();
      nets->Answer(kind.path, {true, "%PDF-1.4\n...", ""});
      // Counting before and after shows an allowed fetch adds exactly one audit row and a refused
      // one adds none.
      const int rows_before = Count("select count(*) as it from koradmin..audit");
      const wizard::Outcome<Ending, Value> fetched =
          wizard::NetsRequests([nets] { return nets->Proxy(); })
              .Fetch(ObjectRef(session), kind.path, "{}", kind.id);
      EXPECT_EQ(fetched.Done(), may) << fetched.message << fetched.detail;
      EXPECT_EQ(nets->Calls().size(), may ? 1u : 0u);
      EXPECT_EQ(Count("select count(*) as it from koradmin..audit"), rows_before + (may ? 1 : 0));
      if (may) {
        // Ordering by id descending reads the newest audit row, the one this fetch added.
        EXPECT_EQ(Scalar("select action as it from koradmin..audit order by id desc"), kind.action);
        EXPECT_EQ(Scalar("select agreement_id as it from koradmin..audit order by id desc"),
                  std::to_string(kind.id));
        EXPECT_EQ(Scalar("select user_name as it from koradmin..audit order by id desc"), user);
      } else {
        EXPECT_TRUE(fetched.Is(Ending::kDenied));
        EXPECT_THAT(fetched.message, Not(IsEmpty()));
      }
    }
  }
}

}  // namespace
}  // namespace remit_test
