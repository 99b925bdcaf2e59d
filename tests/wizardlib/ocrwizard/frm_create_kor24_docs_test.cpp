/*
 * Tests the dialog that creates a Kor24 storage account for a client, against a local cloud that
 * each test starts, sometimes with fault rules for chosen paths. Setup reads the client's web name
 * and year from the administration database. The first Show looks up the document service once and
 * starts a name check. Each keystroke in the name box restarts a one-second timer before the name
 * is checked. OK is enabled only for a free name, a valid e-mail and the same password typed
 * twice. Clicking OK then creates the domain, attaches the service, fetches the synchronisation
 * details and saves the account and the e-mail.
 */
#include "wizardlib/ocrwizard/frm_create_kor24_docs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/src/components/storage_accounts.h"
#include "platform/com/progid_registry.h"
#include "platform/os/settings_store.h"
#include "platform/ui/appearance.h"
#include "wizard_world.h"

namespace wizard {
namespace {

using platform::ObjectRef;
using platform::Value;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using host::DemoData;
namespace ui = platform::ui;

constexpr const char* kWebName = "demoas";  // what the host suggests for "Demo AS"

// ASSERT_TRUE returns from the enclosing function, so a cloud that does not start ends the test at
// once.
#define START_CLOUD(...) \
  ASSERT_TRUE(StartCloud(__VA_ARGS__)) << "finora-cloud could not be started"

// A fault rule of finora-cloud that answers a path with a status and a body.
std::vector<std::string> Fault(const std::string& path, int status, const std::string& body,
                               const std::string& type = "application/json") {
  // For example, Fault("/x", 500, "{}") gives {"--fault", "/x status=500 type=application/json
  // body={}"}. The whole rule after the path is passed as one argument.
  return {"--fault", path + " status=" + std::to_string(status) + " type=" + type + " body=" + body};
}

class AccountDialogTest : public wizard_test::WizardWorld {
 protected:
  Value Connection() { return Value(ObjectRef(m_session->db()->connection1())); }

  // The dialog after Setup and its first showing, on the session of the demo user, an
  // administrator: the document service found and the first name check on its way.
  std::shared_ptr<frmCreateKor24Docs> Open(const std::string& user_email = "") {
    // us is set before Setup, and the caller's e-mail is set after Setup but before Show, so Show
    // can present it. A remembered e-mail still wins, as the OK test shows.
    auto dialog = std::make_shared<frmCreateKor24Docs>();
    dialog->us(ObjectRef(m_session));
    dialog->Setup(Connection(), DemoData::kClientNumber);
    if (!user_email.empty()) dialog->UserEmail(user_email);
    dialog->Show();
    return dialog;
  }

  std::shared_ptr<frmCreateKor24Docs> OpenAndFill(const std::string& email, const std::string& password,
                                                  const std::string& repeat) {
    auto dialog = Open();
    // Letting one second pass first lets the check of the suggested name finish before any typing.
    m_desktop->Advance(1000);
    dialog->txtEmail.Type(email);
    dialog->txtPwd_0.Type(password);
    dialog->txtPwd_1.Type(repeat);
    return dialog;
  }

  // Another client takes a web name at the cloud.
  void TakeName(const std::string& name) {
    // The admin object gets its own connection and creates the domain directly at the cloud. A
    // positive result shows the name is now taken.
    ObjectRef admin = platform::com::CreateObject(platform::hostapi::progid::kAccountAdmin);
    std::vector<Value> args{Connection()};
    admin->Invoke("SetConnection", platform::com::InvokeKind::Method, args);
    ASSERT_GT(admin->Call("CreateDomain", {Value(name), Value("annen@demo.example"), Value("hemmelig"), Value(1002),
                                           Value(2025)})
                  .ToInt32()
                  .value_or(0),
              0);
  }

  // m_checked_name starts as the suggested web name, so this counts the checks of that name.
  int NameChecks() const { return Requests("/api/account/checkname/" + m_checked_name); }

  std::string m_checked_name = kWebName;
};

// A known client gives its web name and the year found in the clients table; an unknown client
// gives an empty name and year 0. Either way the connection is left on koradmin.
TEST_F(AccountDialogTest, SetupFindsTheClientOnTheAdministrationDatabase) {
  const Value year = m_session->db()->getsql("select yr as it from koradmin..clients where clientnr = 1001", "it", 0);
  const struct {
    int32_t client;
    const char* web_name;
    int16_t year;
  } cases[] = {{DemoData::kClientNumber, kWebName, static_cast<int16_t>(year.ToInt32().value_or(-1))}, {7, "", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.client);
    frmCreateKor24Docs dialog;
    dialog.Setup(Connection(), c.client);
    EXPECT_EQ(dialog.WebName(), c.web_name);
    EXPECT_EQ(dialog.Year(), c.year);
  }
  EXPECT_EQ(m_session->db()->connection1()->defaultdatabase(), "koradmin");
}

TEST_F(AccountDialogTest, OpensWithTheWebNameTheEmailAndTheServiceName) {
  START_CLOUD();
  auto dialog = Open("bruker@demo.example");
  EXPECT_EQ(dialog->Caption(), "Opprett ny Kor24 konto");
  EXPECT_EQ(dialog->txtDomain.Text(), kWebName);
  EXPECT_EQ(dialog->txtEmail.Text(), "bruker@demo.example");
  // The first label of the service's host; one reached by its address (127.0.0.1) has none.
  EXPECT_EQ(dialog->labService.Caption(), "");
  EXPECT_GT(dialog->DocumentServiceId(), 0);
  EXPECT_EQ(dialog->labClientOK.Caption(), "...");
  EXPECT_FALSE(dialog->btnOK.Enabled());
  EXPECT_EQ(m_desktop->Cursor(), ui::vbDefault);

  // Later activations do not look for the service again.
  dialog->Show();
  // A second Show reuses the service found the first time, so the cloud sees only one services
  // request.
  EXPECT_EQ(Requests("/api/account/services"), 1);
}

// The service must be a lower-case "service" element named dox. The letter case of the SID
// attribute and of the name element and its text does not matter. A capitalised "Service" element,
// another service name, or a list that is not closed all give id 0. With no document service, all
// four text boxes are disabled and OK stays off even after five seconds.
TEST_F(AccountDialogTest, WithoutTheDocumentServiceOnlyCancelRemains) {
  const struct {
    const char* list;
    int32_t id;
  } cases[] = {
      {"<services><service SID='12'><Name>dox</Name></service></services>", 12},
      {"<services><service sid='13'><name>DOX</name></service></services>", 13},
      {"<services><Service SID='12'><Name>dox</Name></Service></services>", 0},
      {"<services><service SID='11'><Name>mail</Name></service></services>", 0},
      {"<services><service SID='12'><Name>dox</Name></service>", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    // Each case starts the cloud with its own services reply, given as XML.
    START_CLOUD(Fault("/api/account/services", 200, c.list, "text/xml"));
    auto dialog = Open();
    EXPECT_EQ(dialog->DocumentServiceId(), c.id);
    const bool found = c.id != 0;
    EXPECT_EQ(dialog->labClientOK.Caption(), found ? "..." : "Dokumenttjenesten ble ikke funnet");
    for (ui::TextBox* box : {&dialog->txtDomain, &dialog->txtEmail, &dialog->txtPwd_0, &dialog->txtPwd_1}) {
      EXPECT_EQ(box->Enabled(), found) << box->Name();
    }
    m_desktop->Advance(5000);
    EXPECT_FALSE(dialog->btnOK.Enabled());
    dialog->Unload();
  }
  // A service that cannot be reached has no document service either.
  UseCloud(false);
  auto dialog = Open();
  EXPECT_EQ(dialog->labClientOK.Caption(), "Dokumenttjenesten ble ikke funnet");
  EXPECT_EQ(m_desktop->Cursor(), ui::vbDefault);
}

// Typing at 600 ms restarts the timer, so the suggested name is never checked. 999 ms after the
// last keystroke nothing has been asked; at 1000 ms one check goes out, and none follows later.
TEST_F(AccountDialogTest, NameIsCheckedOneSecondAfterTheLastKeystroke) {
  START_CLOUD();
  auto dialog = Open();
  m_desktop->Advance(600);
  dialog->txtDomain.Type("ny");
  m_desktop->Advance(600);
  // The false argument appends to the text already typed, so the box holds "nynavn", the name that
  // is checked.
  dialog->txtDomain.Type("navn", false);
  m_desktop->Advance(999);
  EXPECT_EQ(Requests("/api/account/checkname/nynavn") + NameChecks(), 0);
  EXPECT_EQ(dialog->labClientOK.Caption(), "...");
  m_desktop->Advance(1);
  EXPECT_EQ(Requests("/api/account/checkname/nynavn"), 1);
  EXPECT_EQ(dialog->labClientOK.Caption(), "OK");
  m_desktop->Advance(5000);
  EXPECT_EQ(Requests("/api/account/checkname/nynavn"), 1);
  EXPECT_EQ(NameChecks(), 0);
  EXPECT_EQ(m_desktop->Cursor(), ui::vbDefault);
}

// A free name shows OK in blue. A taken name, or the 500 from the fault rule, shows red. An empty
// name is never sent to the cloud, yet it still reads as taken.
TEST_F(AccountDialogTest, NameCheckAnswersShowInTheLabel) {
  START_CLOUD(Fault("/api/account/checkname/feil", 500, R"({"success": false, "ErrorMessage": "Feil"})"));
  TakeName("opptatt");
  const struct {
    const char* name;
    const char* caption;
    int32_t colour;
    bool asked;
  } cases[] = {
      {"ledig", "OK", ui::vbBlue, true},
      {"opptatt", "Opptatt", ui::vbRed, true},
      {"feil", "Service error", ui::vbRed, true},
      {"", "Opptatt", ui::vbRed, false},
  };
  auto dialog = Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialog->txtDomain.Erase();
    dialog->txtDomain.Type(c.name);
    m_desktop->Advance(1000);
    if (*c.name != '\0') {
      EXPECT_EQ(Requests(std::string("/api/account/checkname/") + c.name), 1);
    }
    EXPECT_EQ(dialog->labClientOK.Caption(), c.caption);
    EXPECT_EQ(dialog->labClientOK.ForeColor(), c.colour);
  }
}

TEST_F(AccountDialogTest, FirstFreeNameMovesTheFocusToTheEmail) {
  START_CLOUD();
  auto dialog = Open();
  m_desktop->Advance(1000);
  EXPECT_EQ(dialog->labClientOK.Caption(), "OK");
  EXPECT_TRUE(dialog->txtEmail.HasFocus());
}

// The cases show the rules for the e-mail and the password. The e-mail needs at least two
// characters before '@', before the dot and after it, and letters outside ASCII are accepted. The
// password needs at least six characters and must match exactly, letter case included. A failing
// e-mail hides any password warning.
TEST_F(AccountDialogTest, OkNeedsAFreeNameAValidEmailAndTheSamePasswordTwice) {
  START_CLOUD();
  const struct {
    const char* email;
    const char* password;
    const char* repeat;
    bool ok;
    const char* warning;
  } cases[] = {
      {"ab@cd.no", "hemmelig", "hemmelig", true, ""},
      {"kari.nordmann@demo.example", "123456", "123456", true, ""},
      {"æø@åæ.no", "pæssørd", "pæssørd", true, ""},
      {"a@cd.no", "hemmelig", "hemmelig", false, "Ugyldig epost"},
      {"ab@c.no", "hemmelig", "hemmelig", false, "Ugyldig epost"},
      {"ab@cd.n", "hemmelig", "hemmelig", false, "Ugyldig epost"},
      {"abcd.no", "hemmelig", "hemmelig", false, "Ugyldig epost"},
      {"ab@cd.no", "12345", "12345", false, "Passord må være større en 5 tegn"},
      {"ab@cd.no", "123456", "123457", false, "Passord må fylles ut likt 2 ganger"},
      {"ab@cd.no", "Hemmelig", "hemmelig", false, "Passord må fylles ut likt 2 ganger"},
      // The password check does not run while the e-mail is wrong.
      {"a@cd.no", "12345", "12345", false, "Ugyldig epost"},
      // Blank fields fail without a warning of their own.
      {"   ", "123456", "123456", false, ""},
      {"ab@cd.no", "      ", "      ", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.email) + " " + c.password + " " + c.repeat);
    auto dialog = OpenAndFill(c.email, c.password, c.repeat);
    EXPECT_EQ(dialog->btnOK.Enabled(), c.ok);
    EXPECT_EQ(dialog->labWarning.Caption(), c.warning);
    dialog->Unload();
  }

  // A taken name keeps OK off however good the rest is.
  TakeName(kWebName);
  auto dialog = OpenAndFill("ab@cd.no", "hemmelig", "hemmelig");
  EXPECT_EQ(dialog->labClientOK.Caption(), "Opptatt");
  EXPECT_FALSE(dialog->btnOK.Enabled());
}

// Success leaves no message box and unloads the dialog without cancelling. The host stores the
// account as ready, with the dialog's service id. A new kor24doclib.client object sees that
// account as valid settings. The e-mail is saved as a setting that the next dialog offers in place
// of the caller's.
TEST_F(AccountDialogTest, OkMakesTheAccountAndRemembersTheEmail) {
  START_CLOUD();
  auto dialog = OpenAndFill("kari@demo.example", "hemmelig", "hemmelig");
  ASSERT_TRUE(dialog->btnOK.Click());
  EXPECT_THAT(m_desktop->MessageBoxes(), IsEmpty());
  EXPECT_FALSE(dialog->Canceled());
  EXPECT_FALSE(dialog->Loaded());
  EXPECT_EQ(m_desktop->Cursor(), ui::vbDefault);

  // The host keeps the account, attached and synchronised, and its cloud client has it.
  const auto account = host::StorageAccounts(m_session->database()).Current(DemoData::kClientNumber);
  ASSERT_TRUE(account.has_value());
  EXPECT_EQ(account->name, kWebName);
  EXPECT_EQ(account->email, "kari@demo.example");
  EXPECT_EQ(account->service_id, dialog->DocumentServiceId());
  EXPECT_TRUE(account->Ready());
  ObjectRef client = platform::com::CreateObject("kor24doclib.client");
  client->Put("us", Value(ObjectRef(m_session)));
  EXPECT_EQ(client->Get("HasValidSettings"), Value(true));
  EXPECT_EQ(client->Get("name"), Value(kWebName));

  EXPECT_EQ(platform::os::GetSetting("korAllDocs", "settings", "useremail"), "kari@demo.example");
  // The next dialog offers the e-mail just used, before the caller's.
  auto next = Open("annen@demo.example");
  EXPECT_EQ(next->txtEmail.Text(), "kari@demo.example");
}

TEST_F(AccountDialogTest, FailuresShowTheServicesTextAndKeepTheDialogOpen) {
  // The later steps address the domain just created by its web name, so their fault paths build on
  // this one.
  const std::string domain = std::string("/api/account/domains/") + kWebName;
  const struct {
    const char* name;
    std::vector<std::string> fault;
    bool raised;
  } cases[] = {
      {"domain not made", Fault("/api/account/domains", 409, R"({"success": false, "ErrorMessage": "Navnet er tatt"})"),
       false},
      {"service not attached",
       Fault(domain + "/services", 500, R"({"success": false, "ErrorMessage": "Tjenesten feilet"})"), false},
      {"no synchronisation details",
       Fault(domain + "/syncdetails", 500, R"({"success": false, "ErrorMessage": "Tjenesten feilet"})"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    START_CLOUD(c.fault);
    const size_t shown = m_desktop->MessageBoxes().size();
    auto dialog = OpenAndFill("kari@demo.example", "hemmelig", "hemmelig");
    ASSERT_TRUE(dialog->btnOK.Click());
    ASSERT_EQ(m_desktop->MessageBoxes().size(), shown + 1);
    const auto& box = m_desktop->MessageBoxes().back();
    EXPECT_FALSE(box.text.empty());
    EXPECT_EQ(box.text.starts_with("btnOK error : "), c.raised) << box.text;
    EXPECT_EQ(box.Icon(), ui::vbCritical);
    EXPECT_EQ(box.title, "Advarsel");
    EXPECT_TRUE(dialog->Loaded());
    EXPECT_TRUE(dialog->Canceled());
    EXPECT_EQ(m_desktop->Cursor(), ui::vbDefault);
    dialog->Unload();
  }
  EXPECT_EQ(platform::os::GetSetting("korAllDocs", "settings", "useremail"), "");
}

// Cancel and Escape both unload the dialog as cancelled, and no domain request reaches the cloud.
TEST_F(AccountDialogTest, CancelAndEscapeLeaveWithoutAnAccount) {
  START_CLOUD();
  for (bool escape : {false, true}) {
    auto dialog = Open();
    ASSERT_TRUE(escape ? dialog->PressEscape() : dialog->btnCancel.Click());
    EXPECT_FALSE(dialog->Loaded());
    EXPECT_TRUE(dialog->Canceled());
  }
  EXPECT_EQ(Requests("/api/account/domains"), 0);
}

}  // namespace
}  // namespace wizard
