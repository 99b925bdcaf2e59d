// The wizard's finish step: account check, contact fields, the registration request, the
// host's save and the messages, against finora-cloud and the host's own components.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "finish_world.h"
#include "platform/core/com_error.h"
#include "platform/ui/desktop.h"

namespace wizard {
namespace {

using host::DemoData;
using platform::ObjectRef;
using platform::Value;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
namespace ui = platform::ui;

// Drives the wizard's finish step against the cloud test server and the host's components: the
// account check, the contact fields, the registration request, the host's save and the message box
// for each outcome. Each test opens the wizard at its closing page with an agreement id, may
// change form fields, and calls Finish. It then compares the box's text, icon and title, the
// buttons, the request log, the registration bodies and the saved rows. Cases in one test share
// the fixture's log and database, so counters are read before each case and compared as
// differences.
constexpr const char* kRefusal =
    "Denne kontoen kan desverre ikke benyttes i Finora-løsningen.\r\nDette kan skyldes at din bank "
    "ikke har avtale "
    "med Nets eller at kontoen ikke er registrert som en bedriftskonto";
constexpr const char* kUnreachable =
    "Finora-tjenesten kunne ikke nås, så kontoen ble ikke kontrollert. Prøv igjen senere.";
constexpr const char* kContactMissing =
    "Du må fylle ut felt for kontakt, kontakt-epost og kontakt-telefon";
// The demo account number is the last path segment, and the tests count requests to exactly this
// path, so a normalised number must reach the server in this form.
constexpr const char* kCanActivate = "/api/public/account/canactivate/15031234562";

class FinishStepTest : public wizard_test::FinishWorld {};

// finora-cloud takes a signed registration once, and the signature has the time in whole
// seconds: two users who register the same agreement do so in seconds of their own.
void WaitForTheNextSecond() {
  const std::time_t start = std::time(nullptr);
  // At most 40 sleeps of 50 ms, about two seconds, so a clock that does not move cannot hang the
  // test; the loop ends as soon as the second changes.
  for (int i = 0; i < 40 && std::time(nullptr) == start; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Four finishes in one cloud session. A blank id is checked and gets "1" from the service, and the
// provider's own id is checked and kept. An existing id skips the check and opens on the existing
// page. Only the existing id with the opt-out left clear sends a notice.
TEST_F(FinishStepTest, RegistersForANewAnExistingAndTheProvidersOwnAgreementId) {
  START_CLOUD();
  StartSink();
  const struct {
    const char* agreement_id;
    bool tick_no_notice;
    int32_t page;
    int account_checks;
    const char* agreement_id_after;
    bool notice;
  } cases[] = {
      {"", false, kPageNew, 1, "1", false},
      {wizard_test::kProviderId, false, kPageNew, 1, wizard_test::kProviderId, false},
      {wizard_test::kExistingId, false, kPageExisting, 0, wizard_test::kExistingId, true},
      {wizard_test::kExistingId, true, kPageExisting, 0, wizard_test::kExistingId, false},
  };
  // The saved table grows by one row per case, since the database carries on across the loop.
  int rows = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.agreement_id) + (c.tick_no_notice ? " no notice" : ""));
    const int checks = Requests(kCanActivate);
    const size_t mails = m_sink->Mails().size();
    auto wiz = OpenAtClosingPage(c.agreement_id);
    EXPECT_EQ(wiz->vsTab.CurrentPage(), c.page);
    // Clicking chkSendNetsMail opts out of the notice, so the fourth case expects no mail and the
    // plain text.
    if (c.tick_no_notice) wiz->chkSendNetsMail.Click();

    // Cases three and four register the same existing id, so each finish must start in a new
    // second.
    WaitForTheNextSecond();
    const auto box = Finish(*wiz);
    std::string expected = "Avtale er opprettet.";
    if (c.notice) {
      expected +=
          "\r\nEn melding er sendt til Nets for å gjøre oppmerksom på endringen av din "
          "eksisterende OCR-avtale. En "
          "slik endring vil ta ca 5 virkedager. En kopi av denne meldingen er sendt til ";
      expected += DemoData::kUserEmail;
    }
    EXPECT_EQ(box.text, expected);
    EXPECT_EQ(box.Icon(), ui::vbInformation);
    EXPECT_EQ(box.title, "Finora-avtale opprettet");
    // After success both navigation buttons are off and Cancel reads "Lukk", leaving closing as
    // the only way on.
    EXPECT_FALSE(wiz->cmdNext.Enabled());
    EXPECT_FALSE(wiz->cmdPrev.Enabled());
    EXPECT_EQ(wiz->cmdCancel.Caption(), "Lukk");
    EXPECT_EQ(wiz->vsTab.CurrentPage(), c.page);

    EXPECT_EQ(Requests(kCanActivate) - checks, c.account_checks);
    EXPECT_EQ(AgreementId(), c.agreement_id_after);
    EXPECT_EQ(m_sink->Mails().size() - mails, c.notice ? 1U : 0U);
    ASSERT_EQ(SavedRows(), ++rows);
    EXPECT_EQ(Saved("clientnr"), std::to_string(DemoData::kClientNumber));
    EXPECT_EQ(Saved("serviceid"), "1");
    EXPECT_EQ(Saved("isactive"), "1");
    EXPECT_EQ(Saved("account"), DemoData::kBankGiro);
    EXPECT_EQ(Saved("contactname"), DemoData::kUserFullName);
    EXPECT_EQ(Saved("contactemail"), DemoData::kUserEmail);
    EXPECT_EQ(Saved("contactphone"), DemoData::kUserPhone);
    // The option fields are saved as the form holds them, with -1 for the set option and 0 for the
    // clear one.
    EXPECT_EQ(Saved("fullauto"), "-1");
    EXPECT_EQ(Saved("getfiles"), "0");

    // Only "Lukk" is left.
    ASSERT_TRUE(wiz->cmdCancel.Click());
    EXPECT_FALSE(wiz->Loaded());
  }
  // One registration body per case, including the existing-id cases that skip the account check.
  EXPECT_EQ(RegisterBodies().size(), std::size(cases));
  EXPECT_THAT(Reports(), IsEmpty());
}

// Only the cloud's unaltered reply lets the agreement through. A success reply without the rest of
// the document counts as a refusal, as success false does. A failed call, a non-JSON reply or no
// service give the unreachable text with a critical icon.
TEST_F(FinishStepTest, OnlyAnAccountCheckAnsweringSuccessWithItsBlankLetsANewAgreementOn) {
  // A "no" from the service sends the user to the bank; no answer about the account at all
  // says so and lets the user try again at once.
  const struct {
    const char* name;
    std::vector<std::string> cloud_args;
    bool cloud_up;
    const char* message;  // nullptr: registered
  } cases[] = {
      {"success with a blank", {}, true, nullptr},
      {"success without the blank",
       {"--fault",
        std::string(kCanActivate) + " status=200 type=application/json body={\"success\":true}"},
       true,
       kRefusal},
      {"success false", {"--deny", DemoData::kBankGiro}, true, kRefusal},
      {"a failed call",
       {"--fault", std::string(kCanActivate) + " status=500 body=feil"},
       true,
       kUnreachable},
      {"a reply that is no document",
       {"--fault", std::string(kCanActivate) + " status=200 type=text/html body=<p>"},
       true,
       kUnreachable},
      {"no service", {}, false, kUnreachable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    START_CLOUD(c.cloud_args);
    UseCloud(c.cloud_up);
    // The log and the database go on from case to case.
    const int checks = Requests(kCanActivate);
    const size_t registrations = RegisterBodies().size();
    const int rows = SavedRows();
    auto wiz = OpenAtClosingPage("");
    // Set again once the wizard is open, so the finish step runs against the case's cloud state
    // whatever opening the wizard did to it.
    UseCloud(c.cloud_up);
    const auto box = Finish(*wiz);
    // With no service the check never reaches the log, so the counter grows only when the cloud is
    // up.
    EXPECT_EQ(Requests(kCanActivate), checks + (c.cloud_up ? 1 : 0));
    EXPECT_EQ(RegisterBodies().size() - registrations, c.message ? 0U : 1U);
    if (!c.message) {
      EXPECT_EQ(box.title, "Finora-avtale opprettet");
      continue;
    }
    const bool refused = c.message == kRefusal;
    EXPECT_EQ(box.text, c.message);
    EXPECT_EQ(box.Icon(), refused ? ui::vbInformation : ui::vbCritical);
    EXPECT_EQ(box.title, "Feil");
    // A refusal turns Fullfør off, while the unreachable text leaves it on for an immediate retry.
    EXPECT_EQ(wiz->cmdNext.Enabled(), !refused);
    EXPECT_EQ(AgreementId(), "");
    EXPECT_EQ(SavedRows(), rows);
    // Back to the form and forth again gives "Fullfør" back.
    wiz->cmdPrev.Click();
    wiz->cmdNext.Click();
    EXPECT_TRUE(wiz->cmdNext.Enabled());
    EXPECT_EQ(wiz->cmdNext.Caption(), "Fullfør");
  }
}

// Dots and spaces are removed from the typed number, and the result must pass the number's own
// check before any request. Dashes, a changed last digit, path segments or query text get a
// warning and reach neither the check nor the registration.
TEST_F(FinishStepTest, OnlyAnAccountNumberReachesTheCheckAndTheRegistration) {
  START_CLOUD();
  const struct {
    const char* account;
    const char* agreement_id;
    const char* sent_as;  // the checked path's last segment on the wire; nullptr: refused unasked
  } cases[] = {
      {"15031234562", "", "15031234562"},
      {"1503.12.34562", "", "15031234562"},
      {" 1503 12 34562 ", "", "15031234562"},
      {"", "", nullptr},
      {"15031234563", "", nullptr},
      {"../../../nets/register", "", nullptr},
      {"15031234562/../15037654326", "", nullptr},
      {"15031234562?x=1", "", nullptr},
      {"..", "", nullptr},
      // An existing agreement skips the check, but not the number's own.
      {"1503.12.34562", wizard_test::kExistingId, ""},
      {"1503-12-34562", wizard_test::kExistingId, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.account) + " " + c.agreement_id);
    const int checks = Requests("/api/public/account/canactivate/15031234562");
    const size_t registrations = RegisterBodies().size();
    // Counts log entries for the input exactly as typed, so a refused input sent unchanged would
    // show up as a new entry.
    const size_t logged = Logged("/api/public/account/canactivate/" + std::string(c.account)).size();
    auto wiz = OpenAtClosingPage(c.agreement_id);
    SetField(*wiz, "account", c.account);
    const auto box = Finish(*wiz);
    if (c.sent_as == nullptr) {
      EXPECT_EQ(box.title, "Advarsel");
      EXPECT_THAT(box.text, ::testing::HasSubstr("Fullfør igjen"));
      EXPECT_TRUE(wiz->cmdNext.Enabled());
      EXPECT_EQ(Logged("/api/public/account/canactivate/" + std::string(c.account)).size(), logged);
      EXPECT_EQ(RegisterBodies().size(), registrations);
    } else {
      EXPECT_EQ(box.title, "Finora-avtale opprettet");
      ASSERT_EQ(RegisterBodies().size(), registrations + 1);
      const auto body = nlohmann::json::parse(RegisterBodies().back(), nullptr, false);
      // The registration carries the normalised number whatever separators were typed.
      EXPECT_EQ(body["Accountnumber"], DemoData::kBankGiro);
      // An empty sent_as marks an existing agreement: the number is still validated and
      // registered, but no check request goes out.
      const bool checked = *c.sent_as != '\0';
      EXPECT_EQ(Requests("/api/public/account/canactivate/15031234562"), checks + (checked ? 1 : 0));
      if (checked) {
        // A valid number's path, and so its signed URL, is the number as it stands.
        const auto sent = Logged("/api/public/account/canactivate/15031234562");
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back()["method"], "GET");
        EXPECT_EQ(sent.back()["target"], "/api/public/account/canactivate/" + std::string(c.sent_as));
      }
    }
    wiz->Unload();
  }
}

// An empty or space-only contact field stops the finish with kContactMissing and turns Fullfør
// off; none of the three cases registers or saves anything.
TEST_F(FinishStepTest, AnEmptyOrBlankContactFieldStopsBeforeTheRegistration) {
  START_CLOUD();
  const struct {
    const char* field;
    const char* value;
  } cases[] = {
      {"contactname", ""},
      {"contactemail", "   "},
      {"contactphone", "   "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " \"" + c.value + "\"");
    auto wiz = OpenAtClosingPage(wizard_test::kExistingId);
    SetField(*wiz, c.field, c.value);
    const auto box = Finish(*wiz);
    EXPECT_EQ(box.text, kContactMissing);
    EXPECT_EQ(box.Icon(), ui::vbCritical);
    EXPECT_EQ(box.title, "Advarsel");
    EXPECT_FALSE(wiz->cmdNext.Enabled());
  }
  EXPECT_THAT(RegisterBodies(), IsEmpty());
  EXPECT_EQ(SavedRows(), 0);
}

// Only the space character is trimmed. A space-only id becomes empty and counts as new, a tab-only
// id stays a tab and counts as existing, and a leading newline is kept.
TEST_F(FinishStepTest, OnlySpacesAreTrimmedFromTheAgreementIdAndTheContactFields) {
  const struct {
    const char* recorded;
    bool existing;
    const char* kept;
  } ids[] = {
      {"   ", false, ""},
      {"\t", true, "\t"},
      {" 55501234 ", true, "55501234"},
      {"\n55501234", true, "\n55501234"},
  };
  for (const auto& c : ids) {
    SCOPED_TRACE(testing::PrintToString(c.recorded));
    // The id is written straight into the session and read back through RecordedAgreementId
    // without opening the wizard.
    SetAgreementId(c.recorded);
    const std::string id =
        RecordedAgreementId(platform::hostapi::SessionProxy(ObjectRef(m_session)));
    EXPECT_EQ(IsOwnAgreement(id), c.existing);
    EXPECT_EQ(id, c.kept);
  }

  START_CLOUD();
  auto wiz = OpenAtClosingPage(wizard_test::kExistingId);
  // The leading tab survives and only the trailing space goes, so the saved phone keeps the tab.
  SetField(*wiz, "contactphone", "\t22 33 44 55 ");
  EXPECT_EQ(Finish(*wiz).title, "Finora-avtale opprettet");
  EXPECT_EQ(Saved("contactphone"), "\t22 33 44 55");
}

// The service rejects the address, and its text follows the wizard's own first line. Fullfør stays
// on, and a second attempt with a corrected address succeeds.
TEST_F(FinishStepTest, ARefusedRegistrationShowsTheServicesTextAndMayBeTriedAgain) {
  START_CLOUD();
  auto wiz = OpenAtClosingPage("");
  SetField(*wiz, "contactemail", "kari.nordmann");
  const auto box = Finish(*wiz);
  EXPECT_THAT(box.text, StartsWith("Avtale kunne ikke oppretttes\r\n"));
  EXPECT_THAT(box.text, HasSubstr("Email er ikke en e-postadresse"));
  EXPECT_EQ(box.Icon(), ui::vbCritical);
  EXPECT_EQ(box.title, "Advarsel");
  EXPECT_TRUE(wiz->cmdNext.Enabled());
  EXPECT_EQ(SavedRows(), 0);
  EXPECT_EQ(AgreementId(), "");

  // The user corrects the address and presses "Fullfør" again.
  SetField(*wiz, "contactemail", DemoData::kUserEmail);
  EXPECT_EQ(Finish(*wiz).title, "Finora-avtale opprettet");
  EXPECT_EQ(RegisterBodies().size(), 2U);
  // Two checks, one per attempt: the refused registration does not reuse the earlier account
  // check.
  EXPECT_EQ(Requests(kCanActivate), 2);
  EXPECT_EQ(SavedRows(), 1);
  EXPECT_EQ(AgreementId(), "1");
}

// The cloud registration succeeds but the host rejects the row. The box reports both, the
// agreement id is still recorded, and the stored error makes a later ReportError produce neither a
// report nor a second box.
TEST_F(FinishStepTest, AFailedHostSaveIsShownStillMarksTheCompanyAndSilencesLaterReports) {
  START_CLOUD();
  auto wiz = OpenAtClosingPage("");
  // A value the host's integer column cannot take.
  SetField(*wiz, "opt_fullauto", "ja");
  const auto box = Finish(*wiz);
  const std::string host_error = m_session->stdlib()->m_error();
  ASSERT_THAT(host_error, HasSubstr("fullauto"));
  EXPECT_EQ(box.text, "Finora-avtale opprettet, men klarte ikke å lagre lokalt\r\n" + host_error);
  EXPECT_EQ(box.Icon(), ui::vbCritical);
  EXPECT_EQ(box.title, "Avtale OK");
  EXPECT_FALSE(wiz->cmdNext.Enabled());
  // Cancel keeps "Avbryt" here, unlike a full success, where it turns into "Lukk".
  EXPECT_EQ(wiz->cmdCancel.Caption(), "Avbryt");
  EXPECT_EQ(wiz->ErrorText(), host_error);
  EXPECT_EQ(RegisterBodies().size(), 1U);
  EXPECT_EQ(SavedRows(), 0);
  EXPECT_EQ(AgreementId(), "1");

  wiz->ReportError("frmNebEdi - test", "senere", 5, true);
  EXPECT_THAT(Reports(), IsEmpty());
  // The single box is the one from Finish; ReportError adds none.
  EXPECT_EQ(m_desktop->MessageBoxes().size(), 1U);
}

// A cloud service whose registration call raises, as a broken connection in the host's
// client would; its other calls fail quietly.
class RaisingService : public platform::com::Object {
 public:
  // Property puts are ignored. An ApiCall whose first argument is "register" throws, other
  // ApiCalls return false, and any other member returns an empty string.
  Value Invoke(std::string_view member, platform::com::InvokeKind kind,
               std::vector<Value>& args) override {
    if (kind == platform::com::InvokeKind::Put) return {};
    if (member == "ApiCall" && !args.empty() && args[0].ToText() == "register") {
      // Only the message, not the code, appears in the expected box text.
      throw platform::ComError(-2147012866, "Forbindelsen ble brutt");
    }
    if (member == "ApiCall") return Value(false);
    return Value("");
  }
};

// A raised error is shown with the name of the step it came in. A client whose service is null
// fails in CheckKor24Doc before registration, and a raising registration call fails in the
// registration step.
TEST_F(FinishStepTest, ARaisedErrorNamesTheStepItCameIn) {
  START_CLOUD();
  // Builds a fake client that answers Service, HasValidSettings and name, so the cases differ only
  // in the service.
  auto client = [](ObjectRef service) {
    auto fake = std::make_shared<wizard_test::FakeObject>();
    fake->Returns("Service", Value(std::move(service)))
        .Returns("HasValidSettings", Value(true))
        .Returns("name", Value("demoas"));
    return fake;
  };
  const struct {
    const char* name;
    ObjectRef client;
    std::string message;
  } cases[] = {
      {"a client without a service", client(nullptr),
       "Errorstep: CheckKor24Doc\r\nObject variable or With block variable not set"},
      {"a registration call that raises", client(std::make_shared<RaisingService>()),
       "Errorstep: Finora Register\r\nForbindelsen ble brutt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Serve replaces the component created under this name, and RestoreComponents puts the real
    // one back after each case.
    Serve("kor24doclib.client", c.client);
    auto wiz = OpenAtClosingPage(wizard_test::kExistingId);
    const auto box = Finish(*wiz);
    EXPECT_EQ(box.text, c.message);
    EXPECT_EQ(box.Icon(), ui::vbCritical);
    EXPECT_EQ(box.title, "Advarsel");
    EXPECT_FALSE(wiz->cmdNext.Enabled());
    EXPECT_EQ(SavedRows(), 0);
    wiz->Unload();
    RestoreComponents();
  }
}

// Contact values must arrive as escaped JSON strings. Quotes, a backslash and control characters
// must round-trip without adding or replacing members.
TEST_F(FinishStepTest, TheRequestCarriesTheFormsValuesAsJsonStringContent) {
  START_CLOUD();
  // The exact body sent when no value needs escaping; the cases differ only in the agreement text
  // id.
  auto plain_body = [](const char* text_id) {
    return std::string(
               "{ \"KidLen\": 15, \"Modulus\": 10, \"Accountnumber\": \"15031234562\", \"Orgno\": "
               "\"987654325\", "
               "\"ContactPerson\": \"Kari Nordmann\", \"Email\": \"kari.nordmann@demo.example\", "
               "\"Phone\": "
               "\"22334455\", \"agreementtextid\": \"") +
           text_id + "\"}";
  };
  const struct {
    const char* name;
    bool texts_at_load;
    std::string contact_name;
    std::string phone;
    std::string exact_body;  // "" when only its members are checked
  } cases[] = {
      {"no agreement text id", false, DemoData::kUserFullName, DemoData::kUserPhone,
       plain_body("0")},
      {"the accepted terms' id", true, DemoData::kUserFullName, DemoData::kUserPhone,
       plain_body("3")},
      {"quotation marks, a backslash and control characters", true,
       "Kari \"KN\", \"Email\": \"x@evil.example\" \\ Nordmann", "22\t33\n44\x01", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Whether the cloud answers while the wizard loads decides the text id: no texts at load gives
    // "0", texts at load give the accepted terms' "3".
    UseCloud(c.texts_at_load);
    auto wiz = OpenAtClosingPage(wizard_test::kExistingId);
    UseCloud(true);
    SetField(*wiz, "contactname", c.contact_name);
    SetField(*wiz, "contactphone", c.phone);
    EXPECT_EQ(Finish(*wiz).title, "Finora-avtale opprettet");
    ASSERT_FALSE(RegisterBodies().empty());
    const std::string body = RegisterBodies().back();
    if (!c.exact_body.empty()) {
      EXPECT_EQ(body, c.exact_body);
    }

    const auto parsed = nlohmann::json::parse(body, nullptr, false);
    ASSERT_TRUE(parsed.is_object()) << body;
    // Eight members: the "Email" pair typed into the contact name must stay inside ContactPerson.
    EXPECT_EQ(parsed.size(), 8U);
    EXPECT_EQ(parsed["KidLen"], 15);
    EXPECT_EQ(parsed["Modulus"], 10);
    EXPECT_EQ(parsed["Accountnumber"], DemoData::kBankGiro);
    EXPECT_EQ(parsed["Orgno"], DemoData::kOrganisationNumber);
    EXPECT_EQ(parsed["ContactPerson"], c.contact_name);
    EXPECT_EQ(parsed["Email"], DemoData::kUserEmail);
    EXPECT_EQ(parsed["Phone"], c.phone);
    wiz->Unload();
  }
}

// The registration form's field event: the two options exclude each other, and the path
// field's button opens the file dialog.
class FieldEventTest : public wizard_test::FinishWorld {
 protected:
  // Walks from the first page to the registration form, ticking approval between the two Next
  // clicks.
  std::shared_ptr<frmWiz> OpenAtTheForm() {
    auto wiz = std::make_shared<frmWiz>();
    wiz->Put("us", Value(ObjectRef(m_session)));
    wiz->Show();
    wiz->cmdNext.Click();
    wiz->chkApprove.Click();
    wiz->cmdNext.Click();
    EXPECT_EQ(wiz->vsTab.CurrentPage(), kPageRegistration);
    return wiz;
  }
};

TEST_F(FieldEventTest, TheOptionFieldsExcludeEachOther) {
  auto wiz = OpenAtTheForm();
  const int32_t fullauto = wiz->Vx1.FieldNumber("opt_fullauto");
  const int32_t getfiles = wiz->Vx1.FieldNumber("opt_getfiles");
  const struct {
    const char* toggled;
    const char* fullauto;
    const char* getfiles;
  } steps[] = {
      {"opt_getfiles", "0", "-1"},
      {"opt_getfiles", "1", "0"},
      {"opt_fullauto", "0", "1"},
      {"opt_fullauto", "-1", "0"},
  };
  // Trace from the form's start, fullauto -1 and getfiles 0. Toggling getfiles gives 0 and -1, and
  // toggling it again gives 1 and 0. Toggling fullauto gives 0 and 1, and toggling it again gives
  // -1 and 0. The toggled field alternates between -1 and 0, and switching one on clears the
  // other.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.toggled);
    ASSERT_TRUE(wiz->Vx1.ToggleField(wiz->Vx1.FieldNumber(step.toggled)));
    EXPECT_EQ(wiz->Vx1.FieldValue(fullauto), step.fullauto);
    EXPECT_EQ(wiz->Vx1.FieldValue(getfiles), step.getfiles);
  }
  // Typing into other fields leaves the options and the dialog alone.
  ASSERT_TRUE(wiz->Vx1.EnterField(wiz->Vx1.FieldNumber("contactname"), "Ola"));
  ASSERT_TRUE(wiz->Vx1.EnterField(wiz->Vx1.FieldNumber("localfilepath"), "/tmp"));
  EXPECT_EQ(wiz->Vx1.FieldValue(fullauto), "-1");
  EXPECT_EQ(wiz->Vx1.FieldValue(getfiles), "0");
  EXPECT_THAT(m_desktop->FileDialogs(), IsEmpty());
  EXPECT_THAT(Reports(), IsEmpty());
}

// The path button opens an open dialog, never a save dialog. It proposes the field's value when
// that path exists, nothing for an empty field, and the dialog's last name for a missing path.
// Confirming replaces the field, and cancelling leaves it.
TEST_F(FieldEventTest, ThePathFieldsButtonOpensTheFileDialog) {
  const std::string existing = m_folder.Path();
  const std::string missing = m_folder / "finnes-ikke";
  const std::string chosen = m_folder / "valgt";
  auto wiz = OpenAtTheForm();
  const int32_t path = wiz->Vx1.FieldNumber("localfilepath");
  ASSERT_GT(path, 0);
  const struct {
    const char* name;
    std::string value;
    bool confirm;
    std::string proposed;  // the dialog's file name when it opens
    std::string after;
  } cases[] = {
      {"empty field, confirmed", "", true, "", chosen},
      {"existing path, cancelled", existing, false, existing, existing},
      {"missing path keeps the dialog's last name", missing, true, existing, chosen},
      {"existing path, confirmed", existing, true, existing, chosen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wiz->Vx1.SetFieldValue(path, c.value);
    if (c.confirm) {
      // Queued before the press, since the desktop fake answers the next dialog from its queue.
      m_desktop->QueueFile(chosen);
    } else {
      m_desktop->QueueFileCancel();
    }
    const size_t before = m_desktop->FileDialogs().size();
    ASSERT_TRUE(wiz->Vx1.PressButton(path));
    ASSERT_EQ(m_desktop->FileDialogs().size(), before + 1);
    EXPECT_EQ(m_desktop->FileDialogs().back().file_name, c.proposed);
    EXPECT_FALSE(m_desktop->FileDialogs().back().save);
    EXPECT_EQ(wiz->Vx1.FieldValue(path), c.after);
  }
}

}  // namespace
}  // namespace wizard
