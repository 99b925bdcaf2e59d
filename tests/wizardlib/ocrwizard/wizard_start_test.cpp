/*
 * Exercises WizardStart, the wizard's reading side, against a fresh host built by WizardWorld. It
 * covers the registration form's caption, layout and field numbers, account, organisation number
 * and contact; which recorded agreement id counts; the first and closing pages' texts, from the
 * cloud or a local fallback; and what the account dialog is handed. Each test builds a WizardStart
 * from the session as an ObjectRef and, when the step needs one, a document handler made by ProgID
 * with the session in its "us" property. Read keeps what it got before a failure, so partial
 * values are checked too. Tests that reach the cloud call START_CLOUD first, since until then the
 * cloud's address refuses.
 */
#include "wizardlib/ocrwizard/wizard_start.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/src/machine/host_init.h"
#include "platform/hostapi/progids.h"
#include "wizard_world.h"
#include "wizardlib/ocrwizard/cloud_texts.h"

namespace wizard {
namespace {

using platform::ObjectRef;
using platform::Value;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using host::DemoData;

// StartCloud returns false when the cloud is not built, so the test stops here with a message
// instead of failing later on refused requests. Any arguments, such as fault rules, pass straight
// through.
#define START_CLOUD(...) \
  ASSERT_TRUE(StartCloud(__VA_ARGS__)) << "finora-cloud could not be started"

class WizardStartTest : public wizard_test::WizardWorld {
 protected:
  ObjectRef Session() { return ObjectRef(m_session); }
  // The handler exists only while the host's components are registered for its ProgID. The session
  // put in "us" is what lets it reach the host's data, and without a handler Read stops before the
  // organisation number.
  ObjectRef DocHandler() {
    ObjectRef handler = platform::com::CreateObject(platform::hostapi::progid::kDocHandler);
    handler->Put("us", Value(Session()));
    return handler;
  }
};

TEST_F(WizardStartTest, ReadsTheRegistrationFormFromTheHost) {
  WizardStart start(Session(), DocHandler());
  const Outcome<Ending, StartValues> read = start.Read();
  ASSERT_TRUE(read.Done()) << read.detail;
  const StartValues& v = *read.value;
  EXPECT_EQ(v.caption, std::string("Ny avtale ") + DemoData::kCompanyName);
  ASSERT_TRUE(v.layout.has_value());
  // Row 1 of the layout names each field at column number + 1. If fields.account were 3,
  // TextArray(1, 4) would have to read "account", so a number off by one shows up as a
  // neighbouring field's name.
  for (const auto& [number, name] : {std::pair{v.fields.account, "account"}, {v.fields.clientnr, "clientnr"},
                                     {v.fields.contactname, "contactname"}, {v.fields.opt_getfiles, "opt_getfiles"},
                                     {v.fields.opt_fullauto, "opt_fullauto"}}) {
    SCOPED_TRACE(name);
    ASSERT_GT(number, 0);
    EXPECT_EQ(v.layout->TextArray(1, number + 1), name);
  }
  EXPECT_EQ(v.account, DemoData::kBankGiro);
  EXPECT_EQ(v.org_no, DemoData::kOrganisationNumber);
  ASSERT_TRUE(v.contact.has_value());
  EXPECT_EQ(v.contact->name, DemoData::kUserFullName);
  EXPECT_EQ(v.contact->email, DemoData::kUserEmail);
  EXPECT_EQ(v.contact->phone, DemoData::kUserPhone);
}

TEST_F(WizardStartTest, AFailureKeepsWhatWasReadBeforeIt) {
  // Without a document handler the organisation number and what follows it are not read.
  WizardStart without_handler(Session(), ObjectRef());
  const Outcome<Ending, StartValues> read = without_handler.Read();
  // Caption, layout and account are read before the handler is needed, so they survive.
  // Organisation number and contact come after the failure and stay unset.
  EXPECT_TRUE(read.Is(Ending::kFailed));
  EXPECT_EQ(read.number, platform::kErrObjectNotSet);
  ASSERT_TRUE(read.value.has_value());
  EXPECT_TRUE(read.value->caption.has_value());
  EXPECT_TRUE(read.value->layout.has_value());
  EXPECT_EQ(read.value->account, DemoData::kBankGiro);
  EXPECT_FALSE(read.value->org_no.has_value());
  EXPECT_FALSE(read.value->contact.has_value());

  // Without a session nothing is read.
  WizardStart without_session{ObjectRef(), ObjectRef()};
  const Outcome<Ending, StartValues> none = without_session.Read();
  EXPECT_TRUE(none.Is(Ending::kFailed));
  EXPECT_FALSE(none.value->caption.has_value());
  EXPECT_TRUE(without_session.RecordedAgreement().Is(Ending::kFailed));
  EXPECT_TRUE(without_session.AccountDialog().Is(Ending::kFailed));
}

TEST_F(WizardStartTest, TheRecordedAgreementCountsOnlyWhenItIsTheCompanysOwn) {
  const struct {
    const char* recorded;
    Ending kind;
    const char* id;
  } cases[] = {
      {"", Ending::kNothingToDo, ""},
      {"   ", Ending::kNothingToDo, ""},
      {"10203040", Ending::kNothingToDo, "10203040"},
      {" 55501234 ", Ending::kDone, "55501234"},
  };
  // One WizardStart serves every case, so each RecordedAgreement call has to read the value
  // SetAgreementId has just stored.
  WizardStart start(Session(), DocHandler());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recorded);
    SetAgreementId(c.recorded);
    const AgreementOutcome agreement = start.RecordedAgreement();
    // Blank and all-space values end kNothingToDo with an empty id. "10203040" is returned but
    // still ends kNothingToDo. " 55501234 " comes back trimmed and ends kDone.
    EXPECT_EQ(agreement.kind, c.kind);
    EXPECT_EQ(agreement.value, c.id);
  }
}

TEST_F(WizardStartTest, TheFirstPagesTextsComeFromTheCloudOrStandIn) {
  START_CLOUD();
  const struct {
    const char* name;
    bool up;
    const char* account;
  } cases[] = {
      {"cloud up, no account", true, ""},
      {"cloud down, no account", false, ""},
      {"cloud up, account", true, "minfirma"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's GiveAccount is never undone, which is why the one case with an account runs
    // last and the earlier cases see none.
    UseCloud(c.up);
    if (*c.account != '\0') GiveAccount(c.account);
    WizardStart start(Session(), DocHandler());
    const Outcome<Ending, AboutTexts> about = start.About();
    ASSERT_TRUE(about.Done()) << about.detail;
    const AboutTexts& texts = *about.value;
    // cloud_terms tells where the terms came from. Without the cloud, the terms are the
    // kResOcrTerms resource, text_id is empty and the general text says the service does not
    // answer.
    EXPECT_EQ(texts.cloud_terms, c.up);
    if (c.up) {
      EXPECT_THAT(texts.terms, StartsWith("<h2>Vilkår for OCR giro</h2>"));
      EXPECT_FALSE(texts.text_id.empty());
      EXPECT_THAT(texts.general, StartsWith("<h2>Finora"));
    } else {
      EXPECT_EQ(texts.terms, LoadResString(kResOcrTerms));
      EXPECT_EQ(texts.text_id, "");
      EXPECT_THAT(texts.general, HasSubstr("Finora-tjenesten svarer ikke"));
    }
    if (*c.account != '\0') {
      EXPECT_EQ(texts.account_name, c.account);
    } else {
      EXPECT_FALSE(texts.account_name.has_value());
    }
    EXPECT_TRUE(start.CloudClient() != nullptr);
    // Release drops the cloud client that About made, and CloudClient then returns null.
    start.Release();
    EXPECT_TRUE(start.CloudClient() == nullptr);
  }

  // A cloud client that cannot be made ends the texts with its error.
  Withdraw("kor24doclib.client");
  WizardStart start(Session(), DocHandler());
  EXPECT_TRUE(start.About().Is(Ending::kFailed));
  EXPECT_TRUE(start.ClosingText("newocrtext").Is(Ending::kFailed));
}

TEST_F(WizardStartTest, AClosingPageTextIsFailedWhileTheCloudIsOutOfReach) {
  START_CLOUD();
  WizardStart start(Session(), DocHandler());
  // Down comes before up on the same WizardStart, which shows that a failed attempt does not spoil
  // a later one once the cloud answers.
  for (const bool up : {false, true}) {
    SCOPED_TRACE(up);
    UseCloud(up);
    const Outcome<Ending, std::string> text = start.ClosingText("existingocrtext");
    EXPECT_EQ(text.Done(), up);
    if (up) {
      EXPECT_THAT(*text.value, StartsWith("<h2>Firmaet har allerede en OCR-avtale</h2>"));
    }
  }
}

TEST_F(WizardStartTest, TheAccountDialogGetsTheHostsConnectionAndTheClientNumber) {
  WizardStart start(Session(), DocHandler());
  const Outcome<Ending, AccountDialogArgs> args = start.AccountDialog();
  ASSERT_TRUE(args.Done()) << args.detail;
  EXPECT_EQ(args.value->client_number, DemoData::kClientNumber);
  EXPECT_TRUE(args.value->connection.IsObject());
  // The dialog must get the very connection object the session's database holds as connection1,
  // not just some connection.
  EXPECT_EQ(args.value->connection.AsObject(), ObjectRef(m_session->db()->connection1()));
}

}  // namespace
}  // namespace wizard
