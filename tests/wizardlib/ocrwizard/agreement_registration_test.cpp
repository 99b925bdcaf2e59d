// The registration of an OCR agreement on its own: the host's session in the test's
// process and a REST client that answers from the test, so no program is started.
#include "wizardlib/ocrwizard/agreement_registration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_rest_service.h"
#include "finish_world.h"
#include "platform/core/com_error.h"

namespace wizard {
namespace {

using host::DemoData;
using platform::ObjectRef;
using platform::Value;
using platform::hostapi::RestServiceProxy;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using wizard_test::FakeRestService;

// Text the registration returns when the account check answers no. The CR LF breaks it into two
// lines.
constexpr const char* kRefusal =
    "Denne kontoen kan desverre ikke benyttes i Finora-løsningen.\r\nDette kan skyldes at din bank "
    "ikke har avtale "
    "med Nets eller at kontoen ikke er registrert som en bedriftskonto";
// Text returned when the account check gets no answer at all.
constexpr const char* kUnreachable =
    "Finora-tjenesten kunne ikke nås, så kontoen ble ikke kontrollert. Prøv igjen senere.";
// The check path ends with the form's account number, the same digits the request body sends as
// Accountnumber.
constexpr const char* kCheckPath = "account/canactivate/15031234562";
// The answer text the check accepts as a yes; the failure cases show other answers being refused.
constexpr const char* kMayUse = "{\"success\": true}";

class AgreementRegistrationTest : public wizard_test::FinishWorld {
 protected:
  void SetUp() override {
    FinishWorld::SetUp();
    // Every test starts with a company that has no recorded agreement id, and a test that needs
    // one sets it itself.
    SetAgreementId("");
  }

  // The form as the wizard fills it at load: the layout's defaults, the company's account
  // and the user's contact details.
  RegistrationForm Form() {
    RegistrationForm form;
    form.layout.TableText(m_session->stdlib()->getlayout("FinoraStartup", "latvx"));
    // Row 1 of the layout is its header, so field number n is layout row n + 1 and fields[n - 1].
    // A layout without a default column leaves every field empty.
    const int32_t defaults = form.layout.FindColumn("default", 1, 1);
    for (int32_t row = 2; row <= form.layout.RowCount(); ++row)
      form.fields.push_back(defaults > 0 ? form.layout.TextArray(defaults, row) : "");
    auto field = [&](const char* name) {
      // FindRow gives the layout row, and subtracting 1 turns it into the field number that Set
      // and RegistrationForm::numbers use.
      return static_cast<int16_t>(form.layout.FindRow(name, 1, 1) - 1);
    };
    form.numbers.clientnr = field("clientnr");
    form.numbers.account = field("account");
    form.numbers.contactname = field("contactname");
    form.numbers.contactemail = field("contactemail");
    form.numbers.contactphone = field("contactphone");
    form.numbers.opt_fullauto = field("opt_fullauto");
    form.numbers.opt_getfiles = field("opt_getfiles");
    Set(form, form.numbers.opt_fullauto, "-1");
    Set(form, form.numbers.account, DemoData::kBankGiro);
    Set(form, form.numbers.contactname, DemoData::kUserFullName);
    Set(form, form.numbers.contactemail, DemoData::kUserEmail);
    Set(form, form.numbers.contactphone, DemoData::kUserPhone);
    form.org_no = DemoData::kOrganisationNumber;
    form.agreement_text_id = "3";
    return form;
  }
  static void Set(RegistrationForm& form, int32_t number, const std::string& value) {
    // A fatal assertion in a void helper returns only from the helper, so a bad field number fails
    // the test while the caller carries on.
    ASSERT_GT(number, 0);
    ASSERT_LE(number, static_cast<int32_t>(form.fields.size()));
    form.fields[static_cast<size_t>(number - 1)] = value;
  }
  static void Set(RegistrationForm& form, const char* name, const std::string& value) {
    Set(form, form.layout.FindRow(name, 1, 1) - 1, value);
  }

  // A registration whose two REST clients are the fakes; Nets accepts and the account
  // may be used unless a test says otherwise.
  AgreementRegistration Registration() {
    // These are the default replies. A test that wants another reply overrides them with Answer
    // after calling Registration.
    m_nets->Succeed("register", "{\"id\": 7}");
    m_public->Succeed(kCheckPath, kMayUse);
    // The proxy factories read m_nets and m_public when they are called, so fakes replaced before
    // this call are the ones the registration uses.
    return AgreementRegistration(
        ObjectRef(m_session), [this] { return m_nets->Proxy(); },
        [this] { return m_public->Proxy(); });
  }

  std::shared_ptr<FakeRestService> m_nets = std::make_shared<FakeRestService>();
  std::shared_ptr<FakeRestService> m_public = std::make_shared<FakeRestService>();
};

// A blank or all-space recorded id counts as none, and the company is marked "1" after
// registering. A recorded provider id is kept. The existing id is kept too, reported as existing,
// and its run skips the account check.
TEST_F(AgreementRegistrationTest, RegistersSavesAndMarksTheCompanyByItsRecordedAgreement) {
  const struct {
    const char* recorded;
    bool existing;
    const char* after;
  } cases[] = {
      {"", false, "1"},
      {"   ", false, "1"},
      {wizard_test::kProviderId, false, wizard_test::kProviderId},
      {wizard_test::kExistingId, true, wizard_test::kExistingId},
  };
  int rows = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.recorded + "\"");
    SetAgreementId(c.recorded);
    // Fresh fakes for each case keep the call lists from adding up across cases. The saved rows do
    // add up, which rows tracks.
    m_public = std::make_shared<FakeRestService>();
    m_nets = std::make_shared<FakeRestService>();
    AgreementRegistration registration = Registration();
    const RegistrationOutcome outcome = registration.Run(Form());

    EXPECT_EQ(outcome.kind, RegistrationResult::kDone);
    EXPECT_EQ(outcome.value->step, "Saveservice");
    EXPECT_EQ(outcome.message, "Avtale er opprettet.");
    EXPECT_EQ(outcome.value->existing, c.existing);
    EXPECT_EQ(outcome.value->agreement_id, platform::utf8::TrimSpaces(c.recorded));
    EXPECT_FALSE(outcome.value->save_error.has_value());
    EXPECT_EQ(AgreementId(), c.after);

    // A company with an agreement of its own skips the account check.
    ASSERT_EQ(m_public->Calls().size(), c.existing ? 0U : 1U);
    if (!c.existing) {
      const auto& check = m_public->Calls()[0];
      EXPECT_EQ(check.root, std::string(wizard_test::kRefusingCloud) + "/api/public/");
      EXPECT_EQ(check.path, kCheckPath);
      EXPECT_EQ(check.body, "");
      EXPECT_EQ(check.method, "GET");
    }
    ASSERT_EQ(m_nets->Calls().size(), 1U);
    EXPECT_EQ(m_nets->Calls()[0].root, std::string(wizard_test::kRefusingCloud) + "/api/nets/");
    EXPECT_EQ(m_nets->Calls()[0].path, "register");
    EXPECT_EQ(m_nets->Calls()[0].method, "POST");
    // The body posted must be exactly what RequestBody builds from the same form.
    EXPECT_EQ(m_nets->Calls()[0].body, AgreementRegistration::RequestBody(Form()));

    ASSERT_EQ(SavedRows(), ++rows);
    EXPECT_EQ(Saved("clientnr"), std::to_string(DemoData::kClientNumber));
    EXPECT_EQ(Saved("serviceid"), "1");
    EXPECT_EQ(Saved("isactive"), "1");
    EXPECT_EQ(Saved("account"), DemoData::kBankGiro);
    EXPECT_EQ(Saved("contactemail"), DemoData::kUserEmail);
    EXPECT_EQ(Saved("fullauto"), "-1");
  }
}

// Each case ends the run at its own step, and none saves a row or marks the company. The account
// answer is compared as text, so {"success":true} without the blank is refused like a false.
// posted tells whether the run got as far as the registration call.
TEST_F(AgreementRegistrationTest, StopsWhereTheAnswerSaysAndKeepsTheHostAsItWas) {
  auto form_with = [this](const char* field, const char* value) {
    RegistrationForm form = Form();
    if (field) Set(form, field, value);
    return form;
  };
  // A Reply gives, in order, whether the call succeeds, the body, the text returned on failure,
  // and a ComError to raise instead.
  const struct {
    const char* name;
    FakeRestService::Reply check;
    FakeRestService::Reply registration;
    RegistrationForm form;
    RegistrationResult result;
    std::string step;
    std::string message;
    bool posted;
  } cases[] = {
      {"success without the blank",
       {true, "{\"success\":true}", "", {}},
       {true, "", "", {}},
       form_with(nullptr, nullptr),
       RegistrationResult::kAccountRefused,
       "CanHaveOcr",
       kRefusal,
       false},
      {"success false",
       {true, "{\"success\": false}", "", {}},
       {true, "", "", {}},
       form_with(nullptr, nullptr),
       RegistrationResult::kAccountRefused,
       "CanHaveOcr",
       kRefusal,
       false},
      {"no answer about the account",
       {false, kMayUse, "svarer ikke", {}},
       {true, "", "", {}},
       form_with(nullptr, nullptr),
       RegistrationResult::kAccountUnanswered,
       "CanHaveOcr",
       kUnreachable,
       false},
      {"a name of spaces",
       {true, kMayUse, "", {}},
       {true, "", "", {}},
       form_with("contactname", "   "),
       RegistrationResult::kContactMissing,
       "Checkregisterinfo",
       "Du må fylle ut felt for kontakt, kontakt-epost og kontakt-telefon",
       false},
      {"an empty phone",
       {true, kMayUse, "", {}},
       {true, "", "", {}},
       form_with("contactphone", ""),
       RegistrationResult::kContactMissing,
       "Checkregisterinfo",
       "Du må fylle ut felt for kontakt, kontakt-epost og kontakt-telefon",
       false},
      {"Nets refuses",
       {true, kMayUse, "", {}},
       {false, "", "Email er ikke en e-postadresse", {}},
       form_with(nullptr, nullptr),
       RegistrationResult::kNotRegistered,
       "Finora Register",
       "Avtale kunne ikke oppretttes\r\nEmail er ikke en e-postadresse",
       true},
      {"the registration call raises",
       {true, kMayUse, "", {}},
       {false, "", "", platform::ComError(-2147012866, "Forbindelsen ble brutt")},
       form_with(nullptr, nullptr),
       RegistrationResult::kRaised,
       "Finora Register",
       "Errorstep: Finora Register\r\nForbindelsen ble brutt",
       true},
      {"the account check raises",
       {false, "", "", platform::ComError(5, "Ugyldig")},
       {true, "", "", {}},
       form_with(nullptr, nullptr),
       RegistrationResult::kRaised,
       "CanHaveOcr",
       "Errorstep: CanHaveOcr\r\nUgyldig",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_nets = std::make_shared<FakeRestService>();
    m_public = std::make_shared<FakeRestService>();
    AgreementRegistration registration = Registration();
    // These answers replace the defaults Registration set, for this case only, since the fakes are
    // fresh.
    m_public->Answer(kCheckPath, c.check);
    m_nets->Answer("register", c.registration);
    const RegistrationOutcome outcome = registration.Run(c.form);
    EXPECT_EQ(outcome.kind, c.result);
    EXPECT_EQ(outcome.value->step, c.step);
    EXPECT_EQ(outcome.message, c.message);
    // Number and detail are checked only for the raising registration call. The raising account
    // check carries other values and is covered by its message.
    if (c.registration.raises && c.result == RegistrationResult::kRaised) {
      EXPECT_EQ(outcome.number, -2147012866);
      EXPECT_EQ(outcome.detail, "Forbindelsen ble brutt");
    }
    EXPECT_EQ(m_nets->Calls().size(), c.posted ? 1U : 0U);
    EXPECT_EQ(SavedRows(), 0);
    EXPECT_EQ(AgreementId(), "");
  }
}

// When the registration succeeds but the local save fails, the kind is kNotSaved and the step is
// Saveservice.
TEST_F(AgreementRegistrationTest, ARefusedSaveStillMarksTheCompanyAndSaysWhetherTheHostAnswered) {
  // A value the host's integer column cannot take: the host answers the save with no.
  RegistrationForm refused = Form();
  Set(refused, "opt_fullauto", "ja");
  AgreementRegistration registration = Registration();
  RegistrationOutcome outcome = registration.Run(refused);
  EXPECT_EQ(outcome.kind, RegistrationResult::kNotSaved);
  EXPECT_EQ(outcome.value->step, "Saveservice");
  EXPECT_EQ(outcome.message, "Finora-avtale opprettet, men klarte ikke å lagre lokalt");
  ASSERT_TRUE(outcome.value->save_error.has_value());
  // save_error holds the host's own error text, read from the session's stdlib m_error, and that
  // text names the rejected column.
  EXPECT_EQ(*outcome.value->save_error, m_session->stdlib()->m_error());
  EXPECT_THAT(*outcome.value->save_error, ::testing::HasSubstr("fullauto"));
  EXPECT_EQ(SavedRows(), 0);
  // The company is marked even though no row was saved.
  EXPECT_EQ(AgreementId(), "1");

  // A layout without the client number field fails before the host is asked: no answer
  // of the host's then, so the wizard keeps the text it holds, and the company stays.
  SetAgreementId("");
  RegistrationForm no_client = Form();
  no_client.numbers.clientnr = -1;
  outcome = registration.Run(no_client);
  EXPECT_EQ(outcome.kind, RegistrationResult::kNotSaved);
  EXPECT_FALSE(outcome.value->save_error.has_value());
  EXPECT_EQ(SavedRows(), 0);
  EXPECT_EQ(AgreementId(), "");
}

// A registration client that cannot be made, or that is made without a service, raises inside the
// run. The error is reported with the step that was running, its number kept and its text on a
// line after the step. The existing id set first makes the run skip the account check, so the
// registration client is the first one asked for.
TEST_F(AgreementRegistrationTest, ARaisedErrorNamesItsStep) {
  SetAgreementId(wizard_test::kExistingId);
  const struct {
    const char* name;
    std::function<RestServiceProxy()> nets;
    int32_t number;
    std::string message;
  } cases[] = {
      {"a cloud client without a service",
       [] { return RestServiceProxy(platform::hostapi::Required(ObjectRef())); },
       platform::kErrObjectNotSet,
       "Errorstep: CheckKor24Doc\r\nObject variable or With block variable not set"},
      {"no cloud client",
       []() -> RestServiceProxy { throw platform::ComError(429, "Kan ikke lage objektet"); }, 429,
       "Errorstep: CheckKor24Doc\r\nKan ikke lage objektet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AgreementRegistration registration(ObjectRef(m_session), c.nets,
                                       [this] { return m_public->Proxy(); });
    const RegistrationOutcome outcome = registration.Run(Form());
    EXPECT_EQ(outcome.kind, RegistrationResult::kRaised);
    EXPECT_EQ(outcome.value->step, "CheckKor24Doc");
    EXPECT_EQ(outcome.number, c.number);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(SavedRows(), 0);
  }

  // Without a session the agreement id cannot be read: nothing else is tried.
  AgreementRegistration orphan(
      ObjectRef(), [this] { return m_nets->Proxy(); }, [this] { return m_public->Proxy(); });
  const RegistrationOutcome outcome = orphan.Run(Form());
  EXPECT_EQ(outcome.kind, RegistrationResult::kRaised);
  EXPECT_EQ(outcome.value->step, "CanHaveOcr");
  EXPECT_EQ(outcome.number, platform::kErrObjectNotSet);
  // With no session, agreement_id stays without a value rather than holding an empty text.
  EXPECT_FALSE(outcome.value->agreement_id.has_value());
  EXPECT_THAT(m_public->Calls(), IsEmpty());
  EXPECT_THAT(m_nets->Calls(), IsEmpty());
}

// OnWaiting turns on just before each REST call and off right after it, including a call that
// raises, so a raised error does not leave the wait on.
TEST_F(AgreementRegistrationTest, WaitsOnlyAroundTheTwoCallsAndStopsWaitingWhenOneRaises) {
  std::vector<std::string> events;
  AgreementRegistration registration = Registration();
  registration.OnWaiting = [&](bool waiting) { events.push_back(waiting ? "wait" : "done"); };
  for (FakeRestService* service : {m_public.get(), m_nets.get()})
    service->OnCall = [&](const std::string& call) { events.push_back(call); };

  EXPECT_EQ(registration.Run(Form()).kind, RegistrationResult::kDone);
  EXPECT_THAT(events, ElementsAre("wait", std::string("GET ") + kCheckPath, "done", "wait",
                                  "POST register", "done"));

  events.clear();
  // Clears the id the first run recorded, so the second run starts as the first did.
  SetAgreementId("");
  m_nets->Answer("register", {false, "", "", platform::ComError(5, "brutt")});
  EXPECT_EQ(registration.Run(Form()).kind, RegistrationResult::kRaised);
  EXPECT_THAT(events, ElementsAre("wait", std::string("GET ") + kCheckPath, "done", "wait",
                                  "POST register", "done"));
}

// Only spaces count as blank, so a tab, a newline, or text with spaces around it fills the field.
// Each value is tried in all three contact fields.
TEST_F(AgreementRegistrationTest, OnlySpacesLeaveAContactFieldEmpty) {
  const struct {
    const char* value;
    bool complete;
  } cases[] = {{"", false}, {"   ", false}, {"\t", true}, {" x ", true}, {"\n", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.value));
    for (const char* field : {"contactname", "contactemail", "contactphone"}) {
      SCOPED_TRACE(field);
      RegistrationForm form = Form();
      Set(form, field, c.value);
      EXPECT_EQ(AgreementRegistration::ContactComplete(form), c.complete);
    }
  }
  // A layout without the field counts as an empty field.
  RegistrationForm form = Form();
  // A field number of -1 stands for a layout without the field.
  form.numbers.contactphone = -1;
  EXPECT_FALSE(AgreementRegistration::ContactComplete(form));
}

// RequestBody fills a JSON template with KidLen and Modulus fixed and the other values taken from
// the form, each sent as a string.
TEST_F(AgreementRegistrationTest, TheRequestBodyIsTheTemplateWithTheValuesAsStringContent) {
  RegistrationForm form = Form();
  EXPECT_EQ(AgreementRegistration::RequestBody(form),
            "{ \"KidLen\": 15, \"Modulus\": 10, \"Accountnumber\": \"15031234562\", \"Orgno\": "
            "\"987654325\", \"ContactPerson\": \"Kari Nordmann\", \"Email\": "
            "\"kari.nordmann@demo.example\", \"Phone\": \"22334455\", \"agreementtextid\": \"3\"}");

  const struct {
    const char* text_id;
    const char* sent;
  } ids[] = {{"", "0"}, {"3", "3"}, {"abc", "0"}};
  // An agreement text id that is empty or not a number is sent as "0".
  for (const auto& c : ids) {
    SCOPED_TRACE(c.text_id);
    form.agreement_text_id = c.text_id;
    const auto parsed = nlohmann::json::parse(AgreementRegistration::RequestBody(form));
    EXPECT_EQ(parsed["agreementtextid"], c.sent);
  }

  // What the user typed stays inside its string, the account untrimmed.
  const std::string name = "Kari \"KN\", \"Email\": \"x@evil.example\" \\ Nordmann\t\x01";
  Set(form, "contactname", name);
  Set(form, "account", " 1503 ");
  // With exceptions off, broken JSON parses to a value that fails is_object instead of throwing.
  // Exactly eight keys show that the quotes, backslash and control characters in the name stayed
  // inside its string.
  const auto parsed =
      nlohmann::json::parse(AgreementRegistration::RequestBody(form), nullptr, false);
  ASSERT_TRUE(parsed.is_object());
  EXPECT_EQ(parsed.size(), 8U);
  EXPECT_EQ(parsed["ContactPerson"], name);
  EXPECT_EQ(parsed["Email"], DemoData::kUserEmail);
  EXPECT_EQ(parsed["Accountnumber"], " 1503 ");
}

}  // namespace
}  // namespace wizard
